#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <memory>

class ResourceBase;

// Browses the compiled-in smile templates for the template browser: the rows are the entries of
// one manifest under ":/VirizTemplates", either the collection list or the templates of one
// collection. Setting rootPath to a manifest's path below that folder loads it.
class TemplateProviderModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString rootPath READ rootPath WRITE setRootPath NOTIFY rootPathChanged)
    Q_PROPERTY(bool isViewingFrenalto READ isViewingFrenalto NOTIFY isViewingFrenaltoChanged)

public:
    enum Role {
        ToolTipRole = Qt::ToolTipRole,
        IdRole = Qt::UserRole + 1,
        NameRole,
        PreviewRole,
        TypeRole,
        PathRole,
    };

    explicit TemplateProviderModel(QObject *parent = nullptr);
    ~TemplateProviderModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The resource path of the manifest shown, ":/VirizTemplates/" included; empty at first.
    QString rootPath() const;
    // Whether the Frenalto collection is shown: its first template is "F01".
    bool isViewingFrenalto() const;

    // The resource path of entry number row of ":/VirizTemplates" (all entries, by name ignoring
    // case), whatever the rows; empty with a warning past the last entry.
    Q_INVOKABLE QString templatePath(uint row) const;

public Q_SLOTS:
    // path is relative to ":/VirizTemplates/". The stored path carries that prefix, so setting
    // the same relative path again loads the manifest again.
    void setRootPath(const QString &path);
    // Reads the manifest at rootPath. A manifest that cannot be read or parsed leaves the rows
    // as they are; an entry of unknown type ends the rows before it.
    void loadData();

Q_SIGNALS:
    void rootPathChanged(const QString &rootPath);
    void isViewingFrenaltoChanged(bool viewingFrenalto);

private:
    // "qrc://" followed by the manifest's folder with its ":" dropped, "/" and path.
    QString manifestRelativeUrl(const QString &path) const;

    QString m_rootPath;
    QList<std::shared_ptr<ResourceBase>> m_rows;
};
