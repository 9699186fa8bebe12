/*
 * Runs a small HTTP or HTTPS server inside the test process, on the loopback address and a port
 * chosen by the system. For TLS, the constructor makes a self-signed certificate with OpenSSL,
 * hands it to Qt as PEM and then starts listening. From there serve() collects a request head,
 * records it and writes the response stored for its path. Everything runs on Qt signals, so a
 * client in the same thread gets its answer while an event loop is running.
 * ScopedTrustedCertificate changes the process-wide default TLS configuration, so it must exist
 * before the client takes its configuration from that default.
 */
#include "services/updater/local_https_server.h"

#include <QTimer>

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpServer>

#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tidvane::test {
namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// BIO_get_mem_data lends a pointer into the BIO's own buffer, so the bytes are copied while the
// BIO is still alive.
QByteArray pem(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(length));
}

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject here, because it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    // X509_add_ext stores a copy, so the extension made above still belongs to this function and
    // is freed below.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A self-signed P-256 certificate for 127.0.0.1 and localhost, valid for a day.
std::pair<QSslCertificate, QSslKey> makeCertificate() {
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    CertPtr certificate(X509_new());
    // X.509 versions count from zero: 2 means v3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Both times are offsets in seconds from now, so the certificate has already been valid for an
    // hour when the first client sees it.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                               -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    addExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(certificate.get(), NID_ext_key_usage, "serverAuth");
    // Clients that connect by address look for an IP entry, not a DNS name, and host() gives
    // 127.0.0.1.
    addExtension(certificate.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // Signing comes last because the signature covers every field and extension set above.
    check(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "signing");

    BioPtr certificateBio(BIO_new(BIO_s_mem()));
    BioPtr keyBio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(certificateBio.get(), certificate.get()) == 1, "certificate PEM");
    // Without a cipher the key is written unencrypted, so QSslKey can read it with no passphrase.
    check(PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "key PEM");
    return {QSslCertificate(pem(certificateBio.get()), QSsl::Pem),
            QSslKey(pem(keyBio.get()), QSsl::Ec, QSsl::Pem)};
}

QByteArray reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

}  // namespace

LocalHttpsServer::LocalHttpsServer(Transport transport) : transport_(transport) {
    if (transport_ == Transport::tls) {
        std::tie(certificate_, key_) = makeCertificate();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate_);
        configuration.setPrivateKey(key_);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);  // the server asks no certificate of its clients
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(configuration);
        server_ = std::move(server);
    } else {
        server_ = std::make_unique<QTcpServer>();
    }
    // QSslServer announces a socket here once its handshake is complete. The loop empties the
    // queue, since several sockets may be waiting by then.
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection()) serve(socket);
    });
    // Port 0 lets the system pick a free one, so servers can run side by side; host() reads the
    // chosen port back.
    check(server_->listen(QHostAddress::LocalHost, 0), "listen");
}

LocalHttpsServer::~LocalHttpsServer() = default;

QString LocalHttpsServer::host() const { return QStringLiteral("127.0.0.1:%1").arg(server_->serverPort()); }

QString LocalHttpsServer::url(const QString& path) const {
    return (transport_ == Transport::tls ? QStringLiteral("https://") : QStringLiteral("http://")) + host() + path;
}

void LocalHttpsServer::serve(QTcpSocket* socket) {
    // The readyRead handler owns the buffer, so a head that arrives in pieces is joined across
    // signals.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = buffer->left(end);
        buffer->clear();
        requests_.append(head);
        // "GET /a?b=1 HTTP/1.1" splits into three parts, and the second, "/a?b=1", is the key
        // looked up in responses_.
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        const QString path = requestLine.size() > 1 ? QString::fromUtf8(requestLine[1]) : QString();
        const CannedResponse response =
            responses_.value(path, CannedResponse{404, "not found", true, "text/plain"});
        // The request is already in requests_ at this point, so a test can still see it.
        if (response.silent) return;
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) + " " +
                            reason(response.status) + "\r\nContent-Type: " + response.contentType +
                            "\r\nConnection: close\r\n";
        if (response.sendLength)
            answer += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        answer += "\r\n";
        if (response.dripMilliseconds > 0) {
            socket->write(answer);
            // As a child of the socket, the timer is destroyed with it when the client hangs up
            // early.
            auto* drip = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(drip, &QTimer::timeout, socket, [socket, drip, sent, body = response.body] {
                // The close takes one tick more than the body has bytes: 3 bytes at 100 ms are
                // sent by about 300 ms and the connection is closed at about 400 ms.
                if (*sent >= body.size()) {
                    drip->stop();
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(body.mid((*sent)++, 1));
            });
            drip->start(response.dripMilliseconds);
            return;
        }
        socket->write(answer + response.body);
        // disconnectFromHost waits until the pending bytes are written, so the answer is not cut
        // short.
        socket->disconnectFromHost();
    });
}

ScopedTrustedCertificate::ScopedTrustedCertificate(const QSslCertificate& certificate)
    : saved_(QSslConfiguration::defaultConfiguration()) {
    QSslConfiguration configuration = saved_;
    configuration.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// Puts back the whole saved configuration, so nested instances must end in reverse order of their
// creation.
ScopedTrustedCertificate::~ScopedTrustedCertificate() { QSslConfiguration::setDefaultConfiguration(saved_); }

QString closedLocalHost() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // The port has to be read before close(), because a server that is not listening reports 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

}  // namespace tidvane::test
