import QtQuick
import Tidvane

// Asks before an application is told to quit. On Linux that request is a
// SIGTERM, which many programs take as leave-now without saving, so the user
// confirms it by the application's name. The owner sends the request on
// `confirmClicked` and sets `shown` back to false on either answer.
ConfirmationAlert {
    property string appName

    title: "Encerrar " + appName + "?"
    message: appName + " será encerrado agora. O que não estiver salvo nele pode ser perdido."
    confirmText: "Encerrar"
    destructive: true
}
