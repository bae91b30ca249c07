#pragma once

#include "../../support/MarkingTranslator.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

#include <memory>

// Stands in for the application controller as the shell's pages reach it: the stored language,
// the languages asked for, and the language change that re-evaluates every text carrying
// emptyString. Any language but English installs a marking translator ("[context] text"), and
// only the notification tells the interface about it.
class FakeApplicationController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString emptyString READ emptyString NOTIFY languageChanged)
    Q_PROPERTY(QString storedLanguage READ storedLanguage WRITE setStoredLanguage NOTIFY storedLanguageChanged)
    Q_PROPERTY(QStringList languageRequests READ languageRequests NOTIFY storedLanguageChanged)

public:
    using QObject::QObject;

    ~FakeApplicationController() override { removeTranslator(); }

    QString emptyString() const { return {}; }
    QString storedLanguage() const { return m_language; }
    QStringList languageRequests() const { return m_requests; }

    // What the settings hold at start; not a request of the interface.
    void setStoredLanguage(const QString &language)
    {
        m_language = language;
        emit storedLanguageChanged();
    }

    Q_INVOKABLE QString currentLocale() const { return m_language; }

    // Back to English with no request recorded, for the next test.
    Q_INVOKABLE void reset(const QString &storedLanguage)
    {
        m_requests.clear();
        removeTranslator();
        setStoredLanguage(storedLanguage);
        emit languageChanged();
    }

public slots:
    void setLanguage(const QString &langCode)
    {
        m_requests.append(langCode);
        m_language = langCode;
        removeTranslator();
        if (langCode != QLatin1String("en")) {
            m_translator = std::make_unique<MarkingTranslator>();
            QCoreApplication::installTranslator(m_translator.get());
        }
        emit storedLanguageChanged();
        emit languageChanged();
    }

signals:
    void languageChanged();
    void storedLanguageChanged();

private:
    void removeTranslator()
    {
        if (m_translator)
            QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }

    QString m_language;
    QStringList m_requests;
    std::unique_ptr<MarkingTranslator> m_translator;
};
