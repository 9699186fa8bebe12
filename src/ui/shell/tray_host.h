#pragma once

// Whether the desktop shows tray icons right now, and when that changes.
// Desktops show them through a StatusNotifier host that registers with the
// session bus's `org.kde.StatusNotifierWatcher`; older X11 panels through an
// XEmbed tray, which only the toolkit can see (`xembedProbe`, asked when the
// bus has no watcher). Stock GNOME has neither: the app then has no icon to
// live on in, and closing its window quits it.
//
// The toolkit decides once per process whether it talks StatusNotifier, the
// first time a tray icon is made or the tray is asked for: so the app makes
// its icon only once this object says a tray is there (never asking the
// toolkit while a watcher without a host is on the bus).
//
// An XEmbed tray says nothing on the bus when it goes away (its panel quits
// or crashes), so while no watcher is on the bus the toolkit is asked again
// every `xembedPollInterval`.
//
// Main thread only. The first answer comes from the bus asynchronously:
// `available()` is false until then.

#include <QDBusConnection>
#include <QObject>

#include <chrono>
#include <functional>

class QDBusServiceWatcher;
class QTimer;

namespace tidvane::ui {

class TrayHost : public QObject {
    Q_OBJECT

public:
    TrayHost(QDBusConnection bus, std::function<bool()> xembedProbe,
             std::chrono::milliseconds xembedPollInterval = std::chrono::seconds(2),
             QObject* parent = nullptr);

    bool available() const { return available_; }

    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* watcherPath = "/StatusNotifierWatcher";

signals:
    void availableChanged(bool available);

private slots:
    void hostRegistered();
    void hostUnregistered();

private:
    void readWatcher();
    // Follows the XEmbed tray alone (no watcher on the bus), or stops.
    void followXembed(bool follow);
    void setAvailable(bool available);

    QDBusConnection bus_;
    std::function<bool()> xembedProbe_;
    QDBusServiceWatcher* serviceWatcher_ = nullptr;
    QTimer* xembedPoll_ = nullptr;
    bool available_ = false;
    // Answers of reads started before a later one are stale.
    quint64 reads_ = 0;
};

}  // namespace tidvane::ui
