#pragma once
// A long script as authors write them: every kind of token, CR LF line
// ends and bytes above 0x7F, repeated up to the size asked for.
#include <QByteArray>

inline QByteArray generatedScript(qsizetype size)
{
    static const char* const block[] = {
        "/* Menu handling: \xE9l\xE8ve, na\xEFve, \xA9 2004\r\n",
        "   spans lines */\r\n",
        "#include \"menu.as\"\r\n",
        "onClipEvent(enterFrame) {\r\n",
        "\tvar speed = 12.5; // pixels per frame \xB7 \xFF\r\n",
        "\t_root._x += speed * Math.cos(_root._rotation);\r\n",
        "\tif (Key.isDown(Key.LEFT) && this._alpha > 0x10) {\r\n",
        "\t\t_root.gotoAndPlay('left');\r\n",
        "\t\ttrace(\"caf\xE9 \\\"quoted\\\" \" + getTimer());\r\n",
        "\t}\r\n",
        "\tmyXML.onLoad = function(success) { this.parseXML(data); };\r\n",
        "}\r\n",
        "\r\n",
    };
    QByteArray out;
    out.reserve(size + 1024);
    while (out.size() < size)
        for (const char* line : block)
            out.append(line);
    return out;
}

// A minified or generated script: one line of exactly `size` bytes. The
// names are numbered, as a minifier's are, so that no stretch of it repeats.
inline QByteArray generatedOneLineScript(qsizetype size)
{
    QByteArray out;
    out.reserve(size + 128);
    for (qint64 n = 0; out.size() < size; ++n) {
        const QByteArray id = QByteArray::number(n, 36);
        out += "var a" + id + "=_root.c" + id + ".getBounds(_root);/*" + id + "*/s=\"" + id + "\";";
    }
    out.truncate(size);
    return out;
}
