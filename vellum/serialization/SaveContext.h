#pragma once

#include "render/LibraryGlobals.h"

namespace LibVellum {

// What one scene save takes from outside the scene, fixed at its start: the folders that stored
// photo and texture paths are made relative to. The GUI thread may change the case folder while
// a worker saves, and one file must not hold paths relative to two. A save installs one for its
// thread; the records reach it through currentFolders().
class SaveContext
{
public:
    explicit SaveContext(CaseFolders folders);
    ~SaveContext();
    SaveContext(const SaveContext &) = delete;
    SaveContext &operator=(const SaveContext &) = delete;

    const CaseFolders &folders() const { return m_folders; }
    // The running save's folders on this thread; outside a save, the current ones.
    static CaseFolders currentFolders();

private:
    SaveContext *m_previous;
    CaseFolders m_folders;
};

} // namespace LibVellum
