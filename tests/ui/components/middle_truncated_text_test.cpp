#include <QQuickItem>
#include <gtest/gtest.h>

#include "ui/support/screen_window.h"

namespace tidvane::test {
namespace {

// What a text item draws (the component's own `text` is what it was given).
QString drawnText(QQuickItem* component) {
    for (QQuickItem* child : component->childItems()) {
        if (child->inherits("QQuickText")) return child->property("text").toString();
    }
    return {};
}

// A path too long for its row gives way in its folders: the file name stays
// whole, where a plain cut in the middle took its start. Narrow or wide, the
// full path stays what the component holds and what is read aloud.
TEST(MiddleTruncatedText, APathKeepsItsFileNameWhenItGivesWay) {
    const QByteArray qml = R"qml(import QtQuick
import Tidvane
Item {
    MiddleTruncatedText {
        objectName: "path"
        width: parent.width
        text: "/home/ana/Projetos/cliente/servicos/pagamentos/build/saida/relatorio-trimestral-2026.tar.gz"
        font: Theme.caption
    }
})qml";
    struct Case {
        int width;
        bool shortened;
        const char* fault;
    };
    for (const Case& c : {Case{1200, false, "a path with room is shortened"},
                          Case{320, true, "a narrow row cuts the file name"},
                          Case{220, true, "the narrowest row that holds the name cuts it"}}) {
        SCOPED_TRACE(c.fault);
        ScreenWindow screen(qml, QSize(c.width, 40));
        ASSERT_TRUE(screen.error.isEmpty()) << screen.error.toStdString();
        QQuickItem* path = screen.find(QStringLiteral("path"));
        ASSERT_NE(path, nullptr);
        const QString drawn = drawnText(path);
        EXPECT_EQ(path->property("truncated").toBool(), c.shortened) << drawn.toStdString();
        EXPECT_TRUE(drawn.endsWith(QStringLiteral("/relatorio-trimestral-2026.tar.gz"))) << drawn.toStdString();
        EXPECT_EQ(drawn.contains(QStringLiteral("…")), c.shortened) << drawn.toStdString();
        EXPECT_EQ(path->property("text").toString().toStdString(),
                  "/home/ana/Projetos/cliente/servicos/pagamentos/build/saida/relatorio-trimestral-2026.tar.gz");
    }
}

}  // namespace
}  // namespace tidvane::test
