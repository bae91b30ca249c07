/*
 * Registers itself with QDesktopServices as the handler for http and https, so links opened that
 * way land in a list that QML can read, watch and clear.
 */
#pragma once

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Takes the web addresses the page opens, in place of the browser, and keeps them in order.
class OpenedUrls : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList urls READ urls NOTIFY urlsChanged)

public:
    explicit OpenedUrls(QObject *parent = nullptr)
        : QObject(parent)
    {
        // The handler is looked up by name, so renaming the open() slot means changing both
        // strings here.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }

    ~OpenedUrls() override
    {
        // Both schemes are released here so that QDesktopServices does not keep pointing to a
        // destroyed object.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

    QStringList urls() const { return m_urls; }

    Q_INVOKABLE void clear()
    {
        m_urls.clear();
        Q_EMIT urlsChanged();
    }

public Q_SLOTS:
    void open(const QUrl &url)
    {
        m_urls.append(url.toString());
        Q_EMIT urlsChanged();
    }

Q_SIGNALS:
    void urlsChanged();

private:
    QStringList m_urls;
};
