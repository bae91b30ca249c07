#include "GMUiResources.h"

#include "GMLogging.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>
#include <QtGlobal>

// Outside any namespace, as Q_INIT_RESOURCE declares the registration function where it is used.
void gmInitUiResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(glimoradesktop);
        Q_INIT_RESOURCE(uiart);
        Q_INIT_RESOURCE(fonts);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

// Adds the compiled-in text faces to the font database once; the family they share, or an
// empty text when none loads.
QString loadTextFonts()
{
    QString family;
    for (const QString &file : {QStringLiteral(":/fonts/HelveticaNeue.ttf"), QStringLiteral(":/fonts/HelveticaNeue-Bold.ttf"),
                                QStringLiteral(":/fonts/HelveticaNeue-Italic.ttf")}) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0) {
            qCWarning(lcGmr) << "Cannot load the interface font" << file;
            continue;
        }
        if (family.isEmpty())
            family = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    return family;
}

} // namespace

void gmInstallInterfaceFonts()
{
    static const QString family = loadTextFonts();
    if (family.isEmpty())
        return;
    // Linux has neither family, and the font matching would pick a system face of other widths:
    // texts laid out for Helvetica would then be cut or run into their neighbours.
    const QString designFamily = QStringLiteral("Helvetica Neue");
    for (const QString &requested : {designFamily, QStringLiteral("Helvetica")}) {
        if (!QFont::substitutes(requested).contains(family))
            QFont::insertSubstitution(requested, family);
    }
    QFont font = QGuiApplication::font();
    font.setFamilies({designFamily});
    QGuiApplication::setFont(font);
}
