#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <string>
#include <vector>

namespace tidvane::ui {

// The issue texts a screen's measurements collected, each listed once, in
// code point order of their NFC forms. Texts that differ only in Unicode
// normalisation are the same issue; the first one given is kept as written.
std::vector<std::string> distinctCoverageIssues(const std::vector<std::string>& issues);

// What the measurement coverage notice shows for a list of issue texts.
class MeasurementCoverageNoticeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList issues READ issues WRITE setIssues NOTIFY issuesChanged)
    Q_PROPERTY(QStringList distinctIssues READ distinctIssues NOTIFY issuesChanged)
    // False when there is nothing to report: the notice then takes no space.
    Q_PROPERTY(bool isShown READ isShown NOTIFY issuesChanged)
    // "Medição parcial · <n> avisos", n without digit grouping.
    Q_PROPERTY(QString label READ label NOTIFY issuesChanged)
    Q_PROPERTY(QString caveat READ caveat CONSTANT)

public:
    using QObject::QObject;

    QStringList issues() const { return issues_; }
    void setIssues(const QStringList& issues);
    QStringList distinctIssues() const { return distinct_; }
    bool isShown() const { return !distinct_.isEmpty(); }
    QString label() const;
    QString caveat() const;

signals:
    void issuesChanged();

private:
    QStringList issues_;
    QStringList distinct_;
};

}  // namespace tidvane::ui
