#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QString>

#include <memory>

namespace tidvane::test {

// What the server answers for one path.
struct CannedResponse {
    int status = 200;
    QByteArray body;
    // Without a length the body ends when the server closes the connection.
    bool sendLength = true;
    QByteArray contentType = "application/octet-stream";
    // Reads the request and never answers, holding the connection open.
    bool silent = false;
    // When set, sends the head at once, then the body one byte per interval.
    int dripMilliseconds = 0;
};

// An HTTPS server on 127.0.0.1 with a certificate made when it starts (for
// "127.0.0.1" and "localhost"), or a plain HTTP one. It answers each request
// with the response registered for its path, query included (404
// otherwise), and closes the connection.
class LocalHttpsServer {
public:
    enum class Transport { tls, plain };
    explicit LocalHttpsServer(Transport transport = Transport::tls);
    ~LocalHttpsServer();

    // "127.0.0.1:<port>", the host part of the server's addresses.
    QString host() const;
    QString url(const QString& path) const;  // path begins with "/"; "https://" or "http://" before the host
    const QSslCertificate& certificate() const { return certificate_; }

    void respond(const QString& path, CannedResponse response) { responses_[path] = std::move(response); }
    // Every request head received so far (request line and headers).
    const QList<QByteArray>& requests() const { return requests_; }

private:
    void serve(QTcpSocket* socket);

    Transport transport_;
    QSslCertificate certificate_;
    QSslKey key_;
    std::unique_ptr<QTcpServer> server_;
    QMap<QString, CannedResponse> responses_;
    QList<QByteArray> requests_;
};

// Adds a certificate to the trust anchors of every TLS connection made while
// it lives; verification itself stays as strict as ever.
class ScopedTrustedCertificate {
public:
    explicit ScopedTrustedCertificate(const QSslCertificate& certificate);
    ~ScopedTrustedCertificate();
    ScopedTrustedCertificate(const ScopedTrustedCertificate&) = delete;
    ScopedTrustedCertificate& operator=(const ScopedTrustedCertificate&) = delete;

private:
    QSslConfiguration saved_;
};

// A host:port on 127.0.0.1 where nothing listens.
QString closedLocalHost();

}  // namespace tidvane::test
