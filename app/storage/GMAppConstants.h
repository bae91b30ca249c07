#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QVariant>

// The names of the case bundle, the gallery file and the template resources that the storage,
// gallery and cloud code share, and the key of the case information cipher.
class GMAppConstants
{
public:
    GMAppConstants() = delete;

    // Entries of a case bundle.
    static constexpr QLatin1StringView caseInfoFileName{"caseInfo.dat"};
    static constexpr QLatin1StringView legacyCaseInfoFileName{"caseInfo.json"};
    static constexpr QLatin1StringView scenesInfoFileName{"scenesInfo.json"};
    static constexpr QLatin1StringView thumbnailsFolderName{"thumbnails"};
    static constexpr QLatin1StringView teethTexturesFolderName{"teethTextures"};
    static constexpr QLatin1StringView requiredImagesFolderName{"requiredImages"};
    static constexpr QLatin1StringView photoIntermediatesFolderName{"photoIntermediates"};

    // The gallery's own file in the gallery root folder.
    static constexpr QLatin1StringView galleryFileName{"caseGallery.json"};
    // The compiled-in smile templates.
    static constexpr QLatin1StringView templatesResourceFolder{":/VirizTemplates"};

    // The settings key that may replace the key of the case information cipher. The cipher keeps
    // a stored format readable by every provider; it is not meant to protect the content.
    static constexpr QLatin1StringView caseInfoKeySetting{"caseInfoKey"};

    // The cipher key: the setting's value, read once on first use and kept for the process.
    static QByteArray caseInfoKey();
    // The key a setting value gives: 32 lowercase letters or digits as Latin-1 bytes; no value
    // gives the default, anything else a warning and the default.
    static QByteArray caseInfoKeyFromSetting(const QVariant &value);
    static QByteArray defaultCaseInfoKey();
};
