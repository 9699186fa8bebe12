/*
 * Turns a reply's error code into a lower-case Portuguese clause with no closing period, because
 * the caller sets it inside its own sentence: the package download puts "O download do pacote
 * falhou: " before it and "." after it.
 */
#pragma once

#include <QNetworkReply>
#include <QString>

namespace tidvane {

// The cause of a failed request in Portuguese, for the status line; Qt's own
// texts are English and name no cause a user can act on ("Operation
// canceled" for a time-out).
inline QString networkFailureText(const QNetworkReply& reply) {
    switch (reply.error()) {
        case QNetworkReply::ConnectionRefusedError:
            return QStringLiteral("o servidor recusou a conexão");
        case QNetworkReply::RemoteHostClosedError:
            return QStringLiteral("o servidor encerrou a conexão antes de responder");
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("o servidor não foi encontrado (verifique a conexão com a internet)");
        case QNetworkReply::TimeoutError:
        // Qt reports an expired transfer timeout with this code, but also a plain abort(). A
        // caller that aborts for its own reason must tell that reason first, as the package
        // download does with its refusal, or the user reads of a slow server.
        case QNetworkReply::OperationCanceledError:
            return QStringLiteral("o servidor não respondeu a tempo");
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral(
                "não foi possível estabelecer uma conexão segura (certificado inválido ou não confiável)");
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return QStringLiteral("a rede não está disponível");
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
            return QStringLiteral("o proxy de rede recusou ou não completou a conexão");
        case QNetworkReply::TooManyRedirectsError:
        // Qt gives this code when an https address redirects to http.
        case QNetworkReply::InsecureRedirectError:
            return QStringLiteral("o servidor redirecionou a conexão de forma recusada");
        // HTTP failures such as 404 (ContentNotFoundError) land here too, with Qt's untranslated
        // text in the parentheses.
        default:
            return QStringLiteral("erro de rede (%1)").arg(reply.errorString());
    }
}

}  // namespace tidvane
