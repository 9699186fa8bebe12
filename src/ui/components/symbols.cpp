/*
 * Offers the symbol table to QML, converting names to UTF-8 and code points to QString.
 */
#include "ui/components/symbols.h"

#include "ui/components/symbol_table.h"

namespace tidvane::ui {

QString Symbols::fontFamily() const {
    return QString::fromUtf8(kIconFontFamily.data(), static_cast<qsizetype>(kIconFontFamily.size()));
}

QString Symbols::glyph(const QString& symbol) const {
    // Kept in a local because the view passed below points into its bytes.
    const QByteArray name = symbol.toUtf8();
    auto codepoint = glyphForSymbol(std::string_view(name.constData(), static_cast<size_t>(name.size())));
    return codepoint ? QString(QChar(*codepoint)) : QString();
}

}  // namespace tidvane::ui
