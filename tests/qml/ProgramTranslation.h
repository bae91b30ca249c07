#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QTranslator>

// The program's own translation of one language, from its resources, for the QML tests that lay
// out texts as the program shows them in that language. The translator leaves the application
// with this object.
class ProgramTranslation : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Installs the translation of the language code in place of the one installed before.
    Q_INVOKABLE bool install(const QString &code)
    {
        remove();
        if (!m_translator.load(QStringLiteral("gmr_") + code, QStringLiteral(":/i18n/")))
            return false;
        return QCoreApplication::installTranslator(&m_translator);
    }

    Q_INVOKABLE void remove() { QCoreApplication::removeTranslator(&m_translator); }

private:
    QTranslator m_translator;
};
