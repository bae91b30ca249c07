/*
 * Records what QML asks of an application controller and lets a test decide what it publishes.
 * Calls raise plain counters, and one shared signal, callsChanged, makes bindings on the counts
 * and on the last window handed over read them again. The session and the extension manager come
 * in through writable properties and are held without ownership. Counts add up until reset() sets
 * them back to zero.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

// Stands in for the application controller as the main window reaches it: the session and the
// extension manager it publishes, the readiness and shutdown signals a test emits, and counts of
// the calls the window makes.
class FakeShellApplicationController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString emptyString READ emptyString NOTIFY languageChanged)
    Q_PROPERTY(QObject *sessionController READ sessionController WRITE setSessionController NOTIFY sessionControllerChanged)
    Q_PROPERTY(QObject *extensionsManager READ extensionsManager WRITE setExtensionsManager NOTIFY extensionsManagerChanged)
    Q_PROPERTY(int initializeVellumCalls MEMBER m_initializeVellumCalls NOTIFY callsChanged)
    Q_PROPERTY(int closeMainWindowCalls MEMBER m_closeMainWindowCalls NOTIFY callsChanged)
    Q_PROPERTY(int initRequiredExtensionsCalls MEMBER m_initRequiredExtensionsCalls NOTIFY callsChanged)
    Q_PROPERTY(int windowActiveCalls MEMBER m_windowActiveCalls NOTIFY callsChanged)
    Q_PROPERTY(int windowSizeNotifications MEMBER m_windowSizeNotifications NOTIFY callsChanged)
    Q_PROPERTY(QObject *vellumWindow READ vellumWindow NOTIFY callsChanged)

public:
    using QObject::QObject;

    // The value stays empty; a text binding that reads it is evaluated again on languageChanged,
    // which is its only effect.
    QString emptyString() const { return {}; }

    QObject *sessionController() const { return m_session; }
    void setSessionController(QObject *session)
    {
        m_session = session;
        emit sessionControllerChanged();
    }

    QObject *extensionsManager() const { return m_extensions; }
    void setExtensionsManager(QObject *manager)
    {
        m_extensions = manager;
        emit extensionsManagerChanged();
    }

    QObject *vellumWindow() const { return m_vellumWindow; }

    Q_INVOKABLE QString currentLocale() const { return m_locale; }
    Q_INVOKABLE QString websiteBaseURL() const { return QStringLiteral("https://website.invalid"); }

    Q_INVOKABLE void initializeVellum(QObject *window)
    {
        // Stored before the signal, so a handler sees the window and its count together. A second
        // call replaces the window while the count goes on to 2.
        m_vellumWindow = window;
        ++m_initializeVellumCalls;
        emit callsChanged();
    }

    // Forgets the calls and the session, for the next test.
    Q_INVOKABLE void reset()
    {
        // The extension manager is left in place; a test that needs another sets it itself.
        m_initializeVellumCalls = m_closeMainWindowCalls = m_initRequiredExtensionsCalls = 0;
        m_windowActiveCalls = m_windowSizeNotifications = 0;
        m_vellumWindow = nullptr;
        m_locale = QStringLiteral("en_US");
        m_session = nullptr;
        emit callsChanged();
        emit languageChanged();
    }

public slots:
    void closeMainWindow()
    {
        ++m_closeMainWindowCalls;
        emit callsChanged();
    }

    void initRequiredExtensions()
    {
        ++m_initRequiredExtensionsCalls;
        emit callsChanged();
    }

    void windowActiveChanged(bool active)
    {
        // Only activations count: true, false, true gives 2, though callsChanged is emitted three
        // times.
        if (active)
            ++m_windowActiveCalls;
        emit callsChanged();
    }

    void notifyWindowSizeDidChange()
    {
        ++m_windowSizeNotifications;
        emit callsChanged();
    }

    void setLanguage(const QString &langCode)
    {
        m_locale = langCode;
        emit languageChanged();
    }

    // Accepts the event and drops it, so that QML calling it finds a method.
    void trackAnalyticsEvent(const QString &) {}

signals:
    // Nothing in this class emits these first two signals; they fire only from outside.
    void applicationReady();
    void applicationShuttingDown();
    void sessionControllerChanged();
    void extensionsManagerChanged();
    void languageChanged();
    void callsChanged();

private:
    // QPointer turns null when its object is destroyed, so the getters then return null, but no
    // change signal accompanies that.
    QPointer<QObject> m_session;
    QPointer<QObject> m_extensions;
    QPointer<QObject> m_vellumWindow;
    QString m_locale = QStringLiteral("en_US");
    // Incrementing a MEMBER property's variable in C++ notifies nobody, hence the explicit emit
    // after each change.
    int m_initializeVellumCalls = 0;
    int m_closeMainWindowCalls = 0;
    int m_initRequiredExtensionsCalls = 0;
    int m_windowActiveCalls = 0;
    int m_windowSizeNotifications = 0;
};
