#include "serialization/SaveContext.h"

namespace LibVellum {

namespace {
thread_local SaveContext *t_currentSaveContext = nullptr;
}

SaveContext::SaveContext()
    : m_previous(t_currentSaveContext)
    , m_folders(caseFolders())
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
