/*
 * Renders each shared component in the light and the dark palette and fails if an image is missing
 * or empty, has the wrong background, or if Qt warned along the way. shots() supplies a QML
 * fragment and a size for each image, componentsDocument() wraps the fragment in a complete
 * document, and renderQml() turns that into an image. Warnings travel separately: a message
 * handler gathers them in a static list during all the renders, and the test judges the list once
 * at the end.
 */
#include <QtGlobal>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/screenshot.h"

namespace tidvane::test {
namespace {

// One image to render, in both palettes. The strings are literals, so the pointers stay valid for
// the whole run.
struct ComponentShot {
    // The stem of the image's name, to which the palette is added: "glass-card" becomes
    // "glass-card-light" and "glass-card-dark". It has to be unique and plain Latin-1.
    const char* name;
    // Here "parent" means the coloured root rectangle. Each fragment is a document of its own, so
    // ids such as "pressing" need to be unique only within it. The root's color and its
    // Component.onCompleted are taken by the wrapper, so a fragment may set Component.onCompleted
    // only on inner items.
    const char* body;  // the children of a window-coloured root
    // Must leave the top left pixel uncovered, since the test reads the window colour there. The
    // fragments see to that with margins of 20 or by centring: two cards of 260 with a gap of 24
    // take 544 of 600, which leaves 28 on each side.
    QSize size;
};

// Each component in its states (idle, pressing, disabled, and what else it has).
const std::vector<ComponentShot>& shots() {
    // Built on the first call and kept. States that normally need a user are set in QML: down:
    // true draws a pressed button, a call to the controller's pointerChanged() starts the hold,
    // and select(0, 19) marks text. The long coverage list counts down from app12 to app1 and then
    // repeats app3, so the notice gets 13 entries, of which 12 differ and none are in rising
    // order; the notice after it gets an empty list. A new component needs only one more entry
    // here.
    static const std::vector<ComponentShot> cases = {
        {"glass-card", R"qml(
            Row {
                anchors.centerIn: parent
                spacing: 24
                GlassCard {
                    width: 260
                    Column {
                        width: parent.width
                        spacing: 4
                        Text { text: "Espaço livre"; font: Theme.headline; color: Theme.primary }
                        Text { text: "Material regular, margem 16, raio 14"; font: Theme.caption; color: Theme.secondary }
                    }
                }
                GlassCard {
                    width: 260
                    material: Theme.materialThin
                    cornerRadius: 16
                    Column {
                        width: parent.width
                        spacing: 4
                        Text { text: "Cartão fino"; font: Theme.headline; color: Theme.primary }
                        Text { text: "Material fino, raio 16"; font: Theme.caption; color: Theme.secondary }
                    }
                }
            })qml",
         QSize(600, 130)},
        {"channel-header", R"qml(
            Column {
                anchors.fill: parent
                anchors.margins: 20
                spacing: 18
                ChannelHeaderView {
                    width: parent.width
                    channel: 6
                    trailingBadgeText: "1,24 GB"
                    actionTitle: "Atualizar Lixeira"
                    action: function() {}
                }
                ChannelHeaderView {
                    width: parent.width
                    channel: 6
                    trailingBadgeText: "Não verificado"
                    actionTitle: "Lendo..."
                    isLoading: true
                    action: function() {}
                }
                ChannelHeaderView {
                    width: parent.width
                    channel: 10
                    trailingBadgeText: ""
                }
                ChannelHeaderView {
                    width: parent.width
                    channel: 5
                    actionTitle: "Sem ação: não aparece"
                }
                // Light accents (mint, yellow, teal) under the action's title.
                ChannelHeaderView {
                    width: parent.width
                    channel: 8
                    trailingBadgeText: "12,4 GB"
                    actionTitle: "Analisar"
                    action: function() {}
                }
                ChannelHeaderView {
                    width: parent.width
                    channel: 9
                    actionTitle: "Atualizar"
                    action: function() {}
                }
                ChannelHeaderView {
                    width: parent.width
                    channel: 10
                    actionTitle: "Lendo..."
                    isLoading: true
                    action: function() {}
                }
            })qml",
         QSize(820, 560)},
        {"safety-pill", R"qml(
            Column {
                anchors.fill: parent
                anchors.margins: 20
                spacing: 12
                SafetyNoticePill { width: parent.width; text: "Nada é apagado sem revisão." }
                SafetyNoticePill {
                    width: parent.width
                    text: "As cópias vão para a Lixeira e podem ser devolvidas; o original de cada grupo é sempre mantido, mesmo que todos estejam marcados."
                }
            })qml",
         QSize(560, 130)},
        {"hold-to-confirm", R"qml(
            Column {
                anchors.centerIn: parent
                spacing: 14
                HoldToConfirmButton {
                    title: "Apagar 3 itens permanentemente"; symbol: "trash"; holdDuration: 1.0; isDisabled: false
                }
                HoldToConfirmButton {
                    id: pressing
                    title: "Apagar 3 itens permanentemente"; symbol: "trash"; holdDuration: 1.0; isDisabled: false
                    Component.onCompleted: pressing.controller.pointerChanged()
                }
                HoldToConfirmButton {
                    title: "Apagar 3 itens permanentemente"; symbol: "trash"; holdDuration: 1.0; isDisabled: true
                }
            })qml",
         QSize(320, 170)},
        {"coverage-notice", R"qml(
            Column {
                anchors.fill: parent
                anchors.margins: 20
                spacing: 16
                MeasurementCoverageNotice {
                    width: parent.width
                    issues: ["Sem permissão para ler ~/Library/Mail", "Tempo limite atingido em ~/Library/Caches"]
                }
                MeasurementCoverageNotice {
                    width: parent.width
                    expanded: true
                    issues: {
                        var list = [];
                        for (var i = 12; i > 0; --i)
                            list.push("~/Library/Containers/app" + i + ": lido em parte (limite de entradas)");
                        list.push("~/Library/Containers/app3: lido em parte (limite de entradas)");
                        return list;
                    }
                }
                MeasurementCoverageNotice { width: parent.width; issues: [] }
                Text { text: "(acima, um aviso sem itens: não ocupa espaço)"; font: Theme.caption; color: Theme.tertiary }
            })qml",
         QSize(560, 260)},
        {"control-buttons", R"qml(
            Grid {
                anchors.centerIn: parent
                columns: 4
                columnSpacing: 14
                rowSpacing: 12
                verticalItemAlignment: Grid.AlignVCenter
                IconButton { text: "Revisar"; controlSize: "small" }
                IconButton { text: "Analisar"; symbol: "arrow.clockwise" }
                IconButton { text: "Analisar agora"; symbol: "arrow.clockwise"; controlSize: "large" }
                IconButton { text: "Pressionado"; down: true }
                IconButton { text: "Atualizar"; buttonStyle: "prominent"; controlSize: "small"; tint: Theme.green }
                IconButton { text: "Mover para a Lixeira"; buttonStyle: "prominent" }
                IconButton { text: "Limpar agora"; symbol: "sparkles"; buttonStyle: "prominent"; controlSize: "large"; tint: Theme.green }
                IconButton { text: "Pressionado"; buttonStyle: "prominent"; down: true }
                IconButton { text: "Fechar"; buttonStyle: "borderless" }
                IconButton {
                    text: "Mostrar no Finder"; symbol: "info.circle"; iconOnly: true; buttonStyle: "borderless"; tint: Theme.blue
                    HelpTooltip { text: "Ver caminho e motivo" }
                }
                IconButton { text: "Lendo..."; busy: true; buttonStyle: "prominent"; tint: Theme.pink; enabled: false }
                IconButton { text: "Desativado"; enabled: false }
            })qml",
         QSize(620, 170)},
        {"control-choices", R"qml(
            Column {
                anchors.fill: parent
                anchors.margins: 20
                spacing: 14
                Row {
                    spacing: 14
                    HiddenLabelCheckBox { text: "Selecionar A" }
                    HiddenLabelCheckBox { text: "Selecionar B"; checked: true }
                    HiddenLabelCheckBox { text: "Selecionar C"; tristate: true; checkState: Qt.PartiallyChecked }
                    HiddenLabelCheckBox { text: "Selecionar D"; down: true }
                    HiddenLabelCheckBox { text: "Selecionar E"; checked: true; enabled: false }
                    HiddenLabelCheckBox { text: "Selecionar F"; enabled: false }
                }
                SegmentedPicker {
                    label: "Destino"
                    options: [{ text: "Apagar agora · libera o espaço", value: "permanent" },
                              { text: "Mover para a Lixeira · dá para desfazer", value: "trash" }]
                    currentValue: "trash"
                }
                SegmentedPicker {
                    label: "Destino"
                    controlSize: "small"
                    enabled: false
                    options: [{ text: "Apagar agora", value: "permanent" }, { text: "Mover para a Lixeira", value: "trash" }]
                    currentValue: "permanent"
                }
                DisclosureGroup {
                    width: parent.width
                    text: "2 itens protegidos ou em uso não serão tocados"
                    symbol: "checkmark.shield.fill"
                    font: Theme.caption
                    color: Theme.secondary
                }
                DisclosureGroup {
                    width: parent.width
                    text: "O que foi analisado"
                    font: Theme.caption
                    expanded: true
                    contentTopPadding: 8
                    Text { text: "Conteúdo aberto do grupo."; font: Theme.caption; color: Theme.secondary }
                }
            })qml",
         QSize(560, 250)},
        {"control-text", R"qml(
            Column {
                anchors.fill: parent
                anchors.margins: 20
                spacing: 12
                Row {
                    spacing: 10
                    CapsuleBadge { text: "Novo"; tint: Theme.orange; fillOpacity: 0.18 }
                    CapsuleBadge { text: "Seguro"; tint: Theme.green }
                    CapsuleBadge { text: "Espaço saudável"; tint: Theme.green; font: Theme.caption; fillOpacity: 0.16; horizontalPadding: 8; verticalPadding: 3 }
                    ProgressIndicator { controlSize: "small" }
                    ProgressIndicator { }
                    ProgressIndicator { controlSize: "large" }
                }
                MiddleTruncatedText {
                    width: 300
                    text: "/home/ana/Library/Developer/Xcode/DerivedData/Projeto-abcdefghijklmnop/Build/Intermediates.noindex"
                    font: Theme.caption2
                    color: Theme.tertiary
                }
                SelectableText {
                    id: selectable
                    width: 500
                    text: "sha256:4f1c2a9e0b7d… texto que dá para selecionar e copiar"
                    font: Theme.caption
                    Component.onCompleted: selectable.select(0, 19)
                }
                EmptyContentView {
                    width: parent.width
                    symbol: "doc.on.doc.fill"
                    title: "Nenhuma cópia encontrada"
                    description: "Os arquivos comparados são todos diferentes."
                }
            })qml",
         QSize(560, 290)},
    };
    return cases;
}

// QML warnings (binding loops, unknown properties, failed imports) while rendering.
QStringList& qmlWarnings() {
    // Static because a Qt message handler is a plain function with no argument for the caller's
    // data. The list outlives a single run of the test, so the test has to clear it before it
    // starts.
    static QStringList warnings;
    return warnings;
}

// Installed for the whole process, so while it is in place a warning from any part of Qt counts,
// not only one from QML. It passes nothing on to the handler before it; the messages appear in the
// test's failure text instead.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Keeps warnings, critical and fatal messages. Debug and info output, such as a console.log in
    // a component, does not fail the test.
    if (type != QtDebugMsg && type != QtInfoMsg) qmlWarnings() << message;
}

// Builds the full QML source for one fragment in one palette. The fragment goes in as it is, so a
// mistake in it shows up as a load error from renderQml().
QByteArray componentsDocument(const char* body, bool dark) {
    // Theme comes from the Tidvane import. The root's colour is bound to it, so the background
    // follows the palette and a single pixel can tell which one is in use.
    QByteArray qml = "import QtQuick\nimport QtQuick.Layouts\nimport Tidvane\nRectangle {\n"
                     "    color: Theme.windowBackground\n";
    // The handler runs once the objects are complete, so bindings are first worked out in the
    // light palette and then again in the dark one; a component that read a colour without binding
    // to it would keep the light value. The light document sets nothing and relies on Theme
    // starting out light.
    if (dark) qml += "    Component.onCompleted: Theme.dark = true\n";
    qml += body;
    // The line break before the brace matters: a fragment that ended in a line comment would
    // otherwise swallow it.
    qml += "\n}\n";
    return qml;
}

TEST(ComponentScreenshots, EachComponentInBothPalettes) {
    // Drops what an earlier run in the same process may have left, as happens when the tests are
    // repeated.
    qmlWarnings().clear();
    QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    for (const auto& shot : shots()) {
        // Light comes first, then dark, and the next component starts with light again. If the
        // dark palette lasted beyond its render, the following light image would have a dark
        // corner and the pixel check would fail.
        for (bool dark : {false, true}) {
            const QString name = QString::fromLatin1(shot.name) + (dark ? "-dark" : "-light");
            // Names the component and the palette in any failure below, since all the images share
            // one test.
            SCOPED_TRACE(name.toStdString());
            // New for each render, so the text shown on failure belongs to this image and not to
            // an earlier one.
            QString error;
            QImage image = renderQml(name, componentsDocument(shot.body, dark), shot.size, &error);
            // An assertion and not an expectation, because the checks after it read pixels and
            // need a real image.
            ASSERT_FALSE(image.isNull()) << error.toStdString();
            EXPECT_TRUE(hasContent(image)) << "nothing was drawn";
            // The window colour of the palette asked for.
            EXPECT_EQ(image.pixel(0, 0), dark ? qRgb(0x1e, 0x1e, 0x1e) : qRgb(0xec, 0xec, 0xec));
        }
    }
    qInstallMessageHandler(previous);
    // Judged once for all the images, with one message on each line. A warning therefore does not
    // stop the remaining components from being rendered, but its text has to tell which of them it
    // came from.
    EXPECT_TRUE(qmlWarnings().isEmpty()) << qmlWarnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace tidvane::test
