#pragma once
// TLS in front of the sample panel for tests of https bases: a QSslServer on 127.0.0.1 with a
// self-signed certificate made by the openssl command line (trusted for this process only,
// or not at all), relaying every connection to the panel's plain port, at full speed or at a
// set pace.
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

namespace testing_support {

class TlsRelay {
public:
    // Whether this process trusts the relay's certificate; an untrusted one fails every
    // handshake, and nothing reaches the panel.
    enum class Trust { trusted, untrusted };

    // pace: the bytes a second passed on from the panel to the client; 0: as they come.
    explicit TlsRelay(quint16 targetPort, qint64 pace = 0, Trust trust = Trust::trusted)
        : _target(targetPort), _pace(pace) {
        if (!_dir.isValid()) return;
        const QString keyPath = _dir.filePath("key.pem");
        const QString certPath = _dir.filePath("cert.pem");
        QProcess p;
        p.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                            "-keyout", keyPath, "-out", certPath, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                            "subjectAltName=IP:127.0.0.1"});
        if (!p.waitForFinished(20000) || p.exitCode() != 0) return;
        QFile kf(keyPath), cf(certPath);
        if (!kf.open(QIODevice::ReadOnly) || !cf.open(QIODevice::ReadOnly)) return;
        _key = QSslKey(kf.readAll(), QSsl::Ec, QSsl::Pem);
        _cert = QSslCertificate(cf.readAll(), QSsl::Pem);
        if (_key.isNull() || _cert.isNull()) return;
        _certFile = certPath;

        if (trust == Trust::trusted) {
            QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
            trusting.addCaCertificate(_cert);
            QSslConfiguration::setDefaultConfiguration(trusting);
        }

        QSslConfiguration serve = QSslConfiguration::defaultConfiguration();
        serve.setLocalCertificate(_cert);
        serve.setPrivateKey(_key);
        serve.setPeerVerifyMode(QSslSocket::VerifyNone);
        _server.setSslConfiguration(serve);
        QObject::connect(&_server, &QTcpServer::pendingConnectionAvailable, &_server, [this] { accept(); });
        _ok = _server.listen(QHostAddress::LocalHost, 0);
    }

    bool ok() const { return _ok; }
    // The certificate in PEM (for a trust store of another process).
    QString certificateFile() const { return _certFile; }
    quint16 port() const { return _server.serverPort(); }
    // "https://127.0.0.1:<port>" + prefix.
    QString base(const QString& prefix = QString()) const {
        return QStringLiteral("https://127.0.0.1:%1").arg(port()) + prefix;
    }

private:
    void accept() {
        while (QTcpSocket* in = _server.nextPendingConnection()) {
            auto* out = new QTcpSocket(in);
            out->connectToHost(QHostAddress::LocalHost, _target);
            auto forward = [in, out] {
                if (out->state() == QAbstractSocket::ConnectedState) out->write(in->readAll());
            };
            QObject::connect(in, &QIODevice::readyRead, out, forward);
            QObject::connect(out, &QAbstractSocket::connected, out, forward);
            if (_pace <= 0) {
                QObject::connect(out, &QIODevice::readyRead, in, [in, out] { in->write(out->readAll()); });
                QObject::connect(out, &QAbstractSocket::disconnected, in, [in] { in->disconnectFromHost(); });
            } else {
                // Every 50 ms a twentieth of the pace; the client's side closes once the
                // panel's side has closed and all it sent is passed on.
                auto* tick = new QTimer(in);
                QObject::connect(tick, &QTimer::timeout, in, [in, out, share = std::max<qint64>(1, _pace / 20)] {
                    if (out->bytesAvailable() > 0) in->write(out->read(share));
                    else if (out->state() == QAbstractSocket::UnconnectedState) in->disconnectFromHost();
                });
                tick->start(50);
            }
            QObject::connect(in, &QAbstractSocket::disconnected, in, [in] { in->deleteLater(); });
        }
    }

    quint16 _target;
    qint64 _pace = 0;
    QTemporaryDir _dir;
    QString _certFile;
    QSslServer _server;
    QSslKey _key;
    QSslCertificate _cert;
    bool _ok = false;
};

}  // namespace testing_support
