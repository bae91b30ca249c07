/*
 * Makes a save's folders current for its thread; the destructor restores the previous save, so
 * nested saves must end in reverse order of creation.
 */
#include "serialization/SaveContext.h"

#include <utility>

namespace LibVellum {

namespace {
thread_local SaveContext *t_currentSaveContext = nullptr;
}

SaveContext::SaveContext(CaseFolders folders)
    : m_previous(t_currentSaveContext)
    , m_folders(std::move(folders))
{
    t_currentSaveContext = this;
}

SaveContext::~SaveContext()
{
    t_currentSaveContext = m_previous;
}

CaseFolders SaveContext::currentFolders()
{
    return t_currentSaveContext ? t_currentSaveContext->m_folders : caseFolders();
}

} // namespace LibVellum
