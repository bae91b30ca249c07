#pragma once

#include "UpdaterTestControl.h"

#include <QString>

#include <functional>
#include <optional>

namespace updaterlayer {

// A feed in a local folder, for runs by hand: "releases.json" there describes the newest
// release ("version", "notes" in Markdown, "size" in bytes, "package": the package's file name
// in the same folder). A download copies the package into the layer's own folder and notes it
// there in "pending.json" until it is applied; nothing is installed or restarted here.
class LocalFeed
{
public:
    explicit LocalFeed(const QString &folder);

    // Whether the feed names an existing folder.
    static bool isLocalFolder(const QString &feed);
    // Where downloaded packages are kept.
    static QString downloadFolder();

    // The feed's release when it is newer than the running program; nullopt when it is not.
    // False with the error text when the feed cannot be read.
    bool newerRelease(std::optional<Release> *release, QString *error) const;
    // Copies the release's package into the download folder, reporting percentages.
    bool download(const Release &release, const std::function<void(int)> &progress, QString *error) const;
    // The downloaded release noted for a restart, when it is still newer than the program.
    static bool pendingRelease(std::optional<Release> *release, QString *error);
    // The downloaded package of the release; empty with the error text when there is none.
    static QString downloadedPackage(const Release &release, QString *error);

private:
    QString m_folder;
};

} // namespace updaterlayer
