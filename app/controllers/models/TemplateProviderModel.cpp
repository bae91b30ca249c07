/*
 * Fills a list of shared resource entries from a JSON manifest and answers the view's roles from
 * them. setRootPath stores the path, has loadData replace the rows and then emits both signals.
 * m_rootPath does double duty: it names the file to read, and manifestRelativeUrl resolves the
 * entries' relative paths against its folder. templatePath lists the resource folder itself and
 * does not touch the rows.
 */
#include "TemplateProviderModel.h"

#include "GMLogging.h"
#include "ResourceGroup.h"
#include "ResourceItem.h"
#include "storage/GMAppConstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>

namespace {

const QString TemplateUrlPrefix = QStringLiteral("qrc:///");
const QString TemplateResourcePrefix = QStringLiteral(":/");

} // namespace

TemplateProviderModel::TemplateProviderModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

TemplateProviderModel::~TemplateProviderModel() = default;

QHash<int, QByteArray> TemplateProviderModel::roleNames() const
{
    return {{IdRole, "id"},     {NameRole, "name"}, {PreviewRole, "preview"},
            {TypeRole, "type"}, {PathRole, "path"}, {ToolTipRole, "toolTip"}};
}

int TemplateProviderModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || m_rootPath.isEmpty())
        return 0;
    return int(m_rows.size());
}

QVariant TemplateProviderModel::data(const QModelIndex &index, int role) const
{
    // This also checks the row against rowCount, so the at() below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ResourceBase &entry = *m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return 0;
    case NameRole:
        return entry.name();
    case PreviewRole:
        return QUrl(manifestRelativeUrl(entry.previewPath()));
    case TypeRole:
        return entry.resourceType();
    case PathRole:
        if (const auto *group = qobject_cast<const ResourceGroup *>(&entry))
            return group->manifestPath();
        // The cast holds because loadData creates groups and items only. A third entry class needs
        // its own branch here.
        return manifestRelativeUrl(static_cast<const ResourceItem &>(entry).itemPath());
    case ToolTipRole:
        return QString();
    default:
        return {};
    }
}

QString TemplateProviderModel::rootPath() const
{
    return m_rootPath;
}

bool TemplateProviderModel::isViewingFrenalto() const
{
    return !m_rows.isEmpty() && m_rows.first()->name() == QLatin1String("F01");
}

QString TemplateProviderModel::templatePath(uint row) const
{
    const QFileInfoList entries = QDir(GMAppConstants::templatesResourceFolder).entryInfoList();
    // The comparison is unsigned: a negative number from a caller arrives as a huge row and is
    // refused here too.
    if (row >= uint(entries.size())) {
        qCWarning(lcGmr) << "Template folder: no entry" << row;
        return {};
    }
    return entries.at(int(row)).absoluteFilePath();
}

void TemplateProviderModel::setRootPath(const QString &path)
{
    if (path == m_rootPath)
        return;
    m_rootPath = GMAppConstants::templatesResourceFolder + QLatin1Char('/') + path;
    // The rows are loaded before the signals go out, so that isViewingFrenalto is worked out from
    // the new first row. Both signals are sent even when the manifest could not be read.
    loadData();
    Q_EMIT isViewingFrenaltoChanged(isViewingFrenalto());
    Q_EMIT rootPathChanged(m_rootPath);
}

void TemplateProviderModel::loadData()
{
    QString manifestPath = m_rootPath;
    if (manifestPath.startsWith(TemplateUrlPrefix))
        manifestPath.replace(0, TemplateUrlPrefix.size(), TemplateResourcePrefix);

    QFile file(manifestPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(lcGmr) << "Error reading template manifest file";
        return;
    }
    QJsonParseError error;
    const QJsonDocument manifest = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcGmr).noquote() << QStringLiteral("Error parsing JSON: %1").arg(error.errorString());
        return;
    }

    // The reset starts only after reading and parsing succeeded; the early returns above therefore
    // keep the old rows and disturb no view.
    beginResetModel();
    m_rows.clear();
    // A valid document that is no array gives an empty list here and so clears the rows.
    const QJsonArray entries = manifest.array();
    for (const QJsonValue &value : entries) {
        const QVariantMap entry = value.toObject().toVariantMap();
        const QString type = entry.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("group")) {
            m_rows.append(std::make_shared<ResourceGroup>(entry));
        } else if (type == QLatin1String("item")) {
            m_rows.append(std::make_shared<ResourceItem>(entry));
        } else {
            qCWarning(lcGmr).noquote() << QStringLiteral("Encountered unknown item type %1").arg(type);
            // Leaving the loop, not the method, still reaches endResetModel; a return would leave
            // the views in an unfinished reset.
            break;
        }
    }
    endResetModel();
}

QString TemplateProviderModel::manifestRelativeUrl(const QString &path) const
{
    QString folder = QFileInfo(m_rootPath).path();
    folder.replace(TemplateResourcePrefix, QStringLiteral("/"));
    return QStringLiteral("qrc://%1/%2").arg(folder, path);
}
