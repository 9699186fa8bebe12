#pragma once

// A D-Bus session bus of the test's own: a dbus-daemon listening in the
// test's temporary folder, stopped with the object. running() is false when
// the daemon could not start (the test then skips).

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

#include <fstream>
#include <string>

#include "support/slowness.h"
#include "support/temp_dir.h"

namespace tidvane::test {

class PrivateBus {
public:
    PrivateBus() {
        const std::string config = folder_.path() + "/bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                 "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:dir="
                              << folder_.path()
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                 "<allow own=\"*\"/></policy></busconfig>\n";
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--config-file=") + QString::fromStdString(config),
                              QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                              QStringLiteral("--nopidfile")});
        daemon_.start();
        if (!daemon_.waitForStarted(tidvane::test::scaled(3000))) return;
        QDeadlineTimer deadline(tidvane::test::scaled(5000));
        while (!daemon_.canReadLine() && !deadline.hasExpired()) daemon_.waitForReadyRead(100);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
        daemon_.terminate();
        daemon_.waitForFinished(tidvane::test::scaled(3000));
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool running() const { return !address_.isEmpty(); }
    // For a child process's DBUS_SESSION_BUS_ADDRESS.
    QString address() const { return address_; }
    // A new connection to the bus, named `name` in this process.
    QDBusConnection connect(const QString& name) {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    TempDir folder_;
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

}  // namespace tidvane::test
