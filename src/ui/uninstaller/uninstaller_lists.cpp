/*
 * Builds the rows of the three uninstaller lists and serves their fields to QML by role. The
 * from() functions turn ids, sizes and enum values into finished strings, so roleData() only hands
 * out stored fields. In each list the role enum, roleData() and rowRoleNames() have to stay in
 * step.
 */
#include "ui/uninstaller/uninstaller_lists.h"

#include "ui/foundation/texts.h"
#include "ui/uninstaller/uninstaller_rules.h"

namespace tidvane::ui {

namespace {
// "v2.4" for a version number; a word ("desconhecida", for an AppImage that
// names none) reads as a word.
QString versionText(const std::string& version) {
    // The first character alone decides: "2.4" becomes "v2.4", while "beta 2" becomes "versão beta
    // 2". The test for emptiness comes first because front() needs a character.
    const QString shown = QString::fromStdString(version);
    if (!shown.isEmpty() && shown.front().isDigit()) return QStringLiteral("v") + shown;
    return QStringLiteral("versão ") + shown;
}
}  // namespace

// Running and active are passed in because they come from the desktop and the selection, not from
// the app. When either changes, the row compares unequal but keeps its key.
InstalledAppRow InstalledAppRow::from(const InstalledApp& app, bool running, bool active) {
    return {
        .key = QString::fromStdString(app.id.text()),
        .name = QString::fromStdString(app.name),
        .detailLine = versionText(app.version) + QStringLiteral(" · ") +
                      amountOf(static_cast<qint64>(app.relatedFiles.size()), {"item relacionado", "itens relacionados"}),
        .sizeText = QString::fromStdString(app.measuredSizeDescription()),
        .isRunning = running,
        .isActive = active,
    };
}

QVariant InstalledAppList::roleData(const InstalledAppRow& row, int role) const {
    switch (role) {
        case AppIdRole:
            return row.key;
        case NameRole:
            return row.name;
        case DetailLineRole:
            return row.detailLine;
        case SizeTextRole:
            return row.sizeText;
        case IsRunningRole:
            return row.isRunning;
        case IsActiveRole:
            return row.isActive;
        // A role outside the enum gives an invalid QVariant.
        default:
            return {};
    }
}

QHash<int, QByteArray> InstalledAppList::rowRoleNames() const {
    return {{AppIdRole, "appId"},         {NameRole, "name"},           {DetailLineRole, "detailLine"},
            {SizeTextRole, "sizeText"},   {IsRunningRole, "isRunning"}, {IsActiveRole, "isActive"}};
}

// The full path is kept beside its shortened form because UninstallerModel::revealFile() compares
// it exactly with the path it is asked to show.
RelatedFileRow RelatedFileRow::from(const AppRelatedFile& file) {
    const QString path = QString::fromStdString(file.url);
    return {
        .key = QString::fromStdString(file.id.text()),
        .kindText = fromUtf8(rawValue(file.kind)),
        .cautionText = file.caution ? fromUtf8(rawValue(*file.caution)) : QString(),
        .path = path,
        .displayPath = homeRelativePath(path),
        .sizeText = singleSizeText(file.sizeBytes, file.sizeIsComplete),
    };
}

QVariant RelatedFileList::roleData(const RelatedFileRow& row, int role) const {
    switch (role) {
        case FileIdRole:
            return row.key;
        case KindTextRole:
            return row.kindText;
        case CautionTextRole:
            return row.cautionText;
        case PathRole:
            return row.path;
        case DisplayPathRole:
            return row.displayPath;
        case SizeTextRole:
            return row.sizeText;
        default:
            return {};
    }
}

QHash<int, QByteArray> RelatedFileList::rowRoleNames() const {
    return {{FileIdRole, "fileId"}, {KindTextRole, "kindText"},       {CautionTextRole, "cautionText"},
            {PathRole, "path"},     {DisplayPathRole, "displayPath"}, {SizeTextRole, "sizeText"}};
}

TrashedAppAlertRow TrashedAppAlertRow::from(const TrashedAppAlert& alert) {
    // Held in a local so that alertTexts() runs once and its three strings can be moved into the
    // row.
    TrashedAppAlertTexts texts = alertTexts(alert);
    return {
        .key = QString::fromStdString(alert.id.text()),
        .title = std::move(texts.title),
        .detail = std::move(texts.detail),
        .buttonTitle = std::move(texts.button),
    };
}

QVariant TrashedAppAlertList::roleData(const TrashedAppAlertRow& row, int role) const {
    switch (role) {
        case AlertIdRole:
            return row.key;
        case TitleRole:
            return row.title;
        case DetailRole:
            return row.detail;
        case ButtonTitleRole:
            return row.buttonTitle;
        default:
            return {};
    }
}

// The names and the cases of roleData() share the enum values, so reordering the enum is harmless
// while dropping an entry here hides that role from QML.
QHash<int, QByteArray> TrashedAppAlertList::rowRoleNames() const {
    return {{AlertIdRole, "alertId"}, {TitleRole, "title"}, {DetailRole, "detail"}, {ButtonTitleRole, "buttonTitle"}};
}

}  // namespace tidvane::ui
