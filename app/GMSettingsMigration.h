#pragma once

#include <QString>

class QSettings;

// What a start of the program tidies in the settings and the downloaded data files, judged by
// the version and client of the run before: groups older versions left behind, and data files
// that older versions stored in a form this one no longer reads.
class GMSettingsMigration
{
public:
    // The client identifier this program records for the next run.
    static constexpr char clientIdentifier[] = "33";
    // The one data file that versions from 3.1 on still share.
    static constexpr char landmarkModelFile[] = "shape_predictor_68_face_landmarks.dat";

    enum class ExtensionWipe {
        None,
        AllButLandmarkModel,
        All,
    };

    // Removes the groups of settings no version reads any more.
    static void removeObsoleteGroups(QSettings &settings);

    // Nothing on a first run (no previous version). A previous version that does not parse,
    // is below 3.1 or below major version 3, or was recorded without a client, leaves nothing
    // usable; one below 3.2 leaves only the landmark model usable.
    static ExtensionWipe extensionWipeFor(const QString &lastRunVersion, const QString &lastRunClient);

    // Deletes the files (never folders) the wipe names in folder; a missing folder is left
    // missing.
    static void wipeExtensionData(const QString &folder, ExtensionWipe wipe);

    // Reads the previous run's version and client, wipes folder accordingly, then records this
    // run: every start, the first one too.
    static void migrate(QSettings &settings, const QString &extensionFolder, const QString &currentVersion);
};
