#include "serialization/SaveContext.h"

namespace LibVellum {

namespace {
thread_local SaveContext *t_current = nullptr;
}

SaveContext::SaveContext()
    : m_previous(t_current)
    , m_folders(caseFolders())
{
    t_current = this;
}

SaveContext::~SaveContext()
{
    t_current = m_previous;
}

CaseFolders SaveContext::currentFolders()
{
    return t_current ? t_current->m_folders : caseFolders();
}

} // namespace LibVellum
