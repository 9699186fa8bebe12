import QtQuick
import QtQuick.Layouts
import Tidvane

// What the analysis learned about the local Docker engine, and the two
// buttons that open the review sheet for its images without containers or
// its old build caches. Removal happens only after the review.
GlassCard {
    id: root

    required property InventoryModel viewModel

    material: Theme.materialRegular
    padding: 16
    cornerRadius: 16

    ColumnLayout {
        width: parent.width
        spacing: 12

        PlainText {
            text: "Docker · imagens, containers, volumes e builds"
            font: Theme.headline
            color: Theme.primary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        RowLayout {
            visible: root.viewModel.hasDockerInventory
            spacing: Theme.spacingMedium
            IconButton {
                objectName: "dockerImagesButton"
                text: root.viewModel.imagesButtonTitle
                enabled: root.viewModel.imagesButtonEnabled
                onClicked: root.viewModel.reviewDockerImages()
            }
            IconButton {
                objectName: "dockerBuildCacheButton"
                text: "Revisar cache de builds"
                enabled: root.viewModel.buildCacheButtonEnabled
                onClicked: root.viewModel.reviewBuildCache()
            }
        }
        PlainText {
            objectName: "noOldCachesNote"
            visible: root.viewModel.showsNoOldCachesNote
            text: "Nenhum cache de builds sem uso há mais de 24 horas foi identificado."
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        ColumnLayout {
            objectName: "dockerUnavailable"
            visible: !root.viewModel.hasDockerInventory
            spacing: Theme.spacingSmall
            Layout.fillWidth: true
            PlainText {
                text: "Limpeza Docker indisponível até validar o inventário e o destino local."
                font: Theme.caption
                color: Theme.orange
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            PlainText {
                text: root.viewModel.dockerNote
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            PlainText {
                text: "Confira se o Docker está em execução e tente analisar novamente. O Tidvane não inicia serviços automaticamente."
                font: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }

        DisclosureGroup {
            objectName: "dockerUsage"
            text: "Ocupação e limites do Docker"
            font: Theme.subheadline
            contentTopPadding: 8
            Layout.fillWidth: true

            DockerUsageRows {
                viewModel: root.viewModel
                Layout.fillWidth: true
            }
        }

        PlainText {
            text: "Imagens só são removidas após sua escolha e nova verificação de containers ativos e parados. Volumes e containers não são apagados por este fluxo."
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        PlainText {
            text: "Volumes podem guardar bancos de dados, mesmo quando não estão em uso."
            font: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
