/*
 * Decides from the text before the caret which hint a document gets, and keeps state between
 * keystrokes. HintPopup offers members after "." and prototypes or patterns after "("; HintInsert
 * turns the chosen entry into the text to insert. A chosen method is remembered with a pending
 * flag, and MemoChange opens its prototype windows when that flag is set. From then on the call's
 * start column lets the key handlers decide whether the call is closed, and KeyUp marks the
 * current parameter. Items and lists are held as plain pointers, so they must stay alive while in
 * use.
 */
#include "Src/Kelvo/CodeHint.h"

#include <algorithm>
#include <cstdlib>

namespace kelvo {

namespace {

// The C library's classes in the default locale: nothing from 0x80 up.
bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}
bool isAsciiDigit(QChar c)
{
    const char16_t u = c.unicode();
    return u >= '0' && u <= '9';
}
bool isIdentifierChar(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == QLatin1Char('_');
}
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
}

// s[p] with p counted from 1.
QChar at(const QString& s, int p)
{
    return s[p - 1];
}
// s[from..to], both counted from 1.
QString span(const QString& s, int from, int to)
{
    return to < from ? QString() : s.mid(from - 1, to - from + 1);
}

// Walks mask and text together and calls itself only for "*", trying ever longer runs: for "*_mc"
// and "ball_mc" the rest "_mc" fits once the run has taken four characters. A trailing "*" accepts
// whatever is left; otherwise both must be used up together.
bool matchFrom(const QString& mask, qsizetype m, const QString& text, qsizetype t)
{
    while (m < mask.size()) {
        const QChar c = mask[m];
        if (c == QLatin1Char('*')) {
            while (m < mask.size() && mask[m] == QLatin1Char('*'))
                ++m;
            if (m == mask.size())
                return true;
            for (qsizetype k = t; k <= text.size(); ++k)
                if (matchFrom(mask, m, text, k))
                    return true;
            return false;
        }
        if (t >= text.size())
            return false;
        if (c == QLatin1Char('?')) {
            ++m;
            ++t;
            continue;
        }
        if (c == QLatin1Char('[')) {
            const qsizetype close = mask.indexOf(QLatin1Char(']'), m + 1);
            if (close < 0)
                return false;
            qsizetype k = m + 1;
            const bool negate = k < close && mask[k] == QLatin1Char('!');
            if (negate)
                ++k;
            const QChar x = text[t].toLower();
            bool found = false;
            for (; k < close; ++k) {
                // A "-" makes a range only with a character on both sides inside the set; in
                // "[a-]" it stands for itself. Range ends are lowered like the text, so "[A-F]"
                // takes "c".
                if (k + 2 < close && mask[k + 1] == QLatin1Char('-')) {
                    if (x >= mask[k].toLower() && x <= mask[k + 2].toLower())
                        found = true;
                    k += 2;
                } else if (mask[k].toLower() == x) {
                    found = true;
                }
            }
            if (found == negate)
                return false;
            m = close + 1;
            ++t;
            continue;
        }
        if (c.toLower() != text[t].toLower())
            return false;
        ++m;
        ++t;
    }
    return t == text.size();
}

} // namespace

// Kind indexes the array directly, so its values must be 0, 1 and 2 in this order. HintInsert
// finds the chosen item by comparing with this text.
QString memberLine(const THintItem& item)
{
    static const char* const kinds[] = {"property", "method", "event"};
    return QLatin1Char('~') + item.Name + QStringLiteral("~ |") + QLatin1String(kinds[item.Kind]);
}

bool maskMatches(const QString& mask, const QString& text)
{
    return matchFrom(mask, 0, text, 0);
}

// Overrides an earlier SetEnabled: hints go on with a loaded source and off with null or one not
// loaded.
void TCodeHint::SetDataSource(const TCodeHintDataSource* data)
{
    DataSource = data;
    HintsEnabled = data && data->IsLoaded();
}

bool TCodeHint::IsDelimiter(QChar c)
{
    return !(isAsciiLetter(c) || c == QLatin1Char('_'));
}

QChar TCodeHint::GetCharAt(int line, int position) const
{
    const QString s = m_view->lineText(line);
    if (position <= 0 || position > s.size())
        return QChar();
    return at(s, position);
}

QChar TCodeHint::GetCharBeforeCaret() const
{
    return GetCharAt(m_view->caretLine(), m_view->caretColumn());
}

// Widens from the character at the position to both sides. On a delimiter neither loop moves and
// the span comes out empty; position 0 looks right from the first character.
QString TCodeHint::GetWordAt(int line, int position) const
{
    const QString s = m_view->lineText(line);
    const int len = int(s.size());
    int p = std::min(position, len);
    int i = p == 0 ? 1 : p;
    while (p > 0 && !IsDelimiter(at(s, p)))
        --p;
    while (i <= len && !IsDelimiter(at(s, i)))
        ++i;
    return span(s, p + 1, i - 1);
}

QString TCodeHint::GetWordBefore(int line, int position) const
{
    const QString s = m_view->lineText(line);
    int p = std::min(position, int(s.size()));
    // A whole run of delimiters is stepped over, so with the caret after "my_mc." the word found
    // is "my_mc".
    while (p > 0 && IsDelimiter(at(s, p)))
        --p;
    return p == 0 ? QString() : GetWordAt(line, p);
}

QString TCodeHint::GetWordBeforeCaret() const
{
    return GetWordBefore(m_view->caretLine(), m_view->caretColumn());
}

// Reads backwards: an identifier, then blanks and at most one separator, then the identifier
// before it. For "my_mc.play(" with position 10, just before the "(", it gives "play" and "my_mc".
// What the line does not hold stays empty.
std::pair<QString, QString> TCodeHint::GetPreviousWords(int line, int position) const
{
    const QString s = m_view->lineText(line);
    std::pair<QString, QString> words;
    int p = std::min(position, int(s.size()));
    auto skipBlanks = [&] {
        while (p > 0 && isBlank(at(s, p)))
            --p;
    };
    skipBlanks();
    if (p == 0)
        return words;
    int end = p;
    while (p > 0 && isIdentifierChar(at(s, p)))
        --p;
    words.first = span(s, p + 1, end);
    if (p == 0)
        return words;
    skipBlanks();
    if (p == 0)
        return words;
    if (!isAsciiLetter(at(s, p)) && !isAsciiDigit(at(s, p))) {
        --p;
        skipBlanks();
        if (p == 0)
            return words;
    }
    skipBlanks();
    if (p > 0) {
        end = p;
        while (p > 0 && isIdentifierChar(at(s, p)))
            --p;
        words.second = span(s, p + 1, end);
    }
    return words;
}

QString TCodeHint::GetObjectType(const QString& word) const
{
    if (!DataSource)
        return {};
    // The first pattern that fits wins, so the source's order decides between overlapping masks.
    for (const auto& [pattern, type] : DataSource->typeInfo())
        if (maskMatches(pattern, word))
            return type;
    return {};
}

void TCodeHint::FillMemberList(QStringList& list, const THintItemList& members)
{
    for (const THintItem* item : members)
        list.append(memberLine(*item));
}

bool TCodeHint::HintPopup(QStringList& list, bool& show)
{
    if (!HintsEnabled || !DataSource)
        return false;
    const QChar before = GetCharBeforeCaret();
    if (before == QLatin1Char('.')) {
        // A word of unknown type looks up the empty type. A null or empty list falls through to
        // the "(" test below, which answers false.
        CurrentItems = DataSource->membersOf(GetObjectType(GetWordBeforeCaret()));
        if (CurrentItems && !CurrentItems->empty()) {
            FillMemberList(list, *CurrentItems);
            show = true;
            MemberListMode = true;
            return true;
        }
    }
    if (before != QLatin1Char('('))
        return false;
    // Prototypes come first; patterns are the fallback when no member has the method's name. Here
    // `show` stays untouched, as the hint appears in windows and not in the list.
    if (ShowMethodPrototype())
        return true;
    if (const QStringList* hints = DataSource->patternsOf(GetWordBeforeCaret())) {
        show = true;
        list.append(*hints);
        MemberListMode = false;
        return true;
    }
    return false;
}

bool TCodeHint::ShowMethodPrototype()
{
    if (!DataSource)
        return false;
    // Minus one steps over the "(" just before the caret.
    const auto [method, object] = GetPreviousWords(m_view->caretLine(), m_view->caretColumn() - 1);
    CurrentItems = DataSource->membersOf(GetObjectType(object));
    if (!CurrentItems)
        return false;
    for (const THintItem* item : *CurrentItems) {
        if (item->Name.compare(method, Qt::CaseInsensitive) == 0) {
            HideHints();
            CurrentHintItem = item;
            // MemoChange does nothing without this flag and reads CurrentHintItem, so both are set
            // before the call.
            PrototypePending = true;
            MemoChange();
            return true;
        }
    }
    return false;
}

bool TCodeHint::onePrototypeWithoutParameters(const THintItem& item)
{
    if (item.Prototypes.size() != 1)
        return false;
    const QString& proto = item.Prototypes.front();
    const qsizetype open = proto.indexOf(QLatin1Char('('));
    return open >= 0 && open + 1 < proto.size() && proto[open + 1] == QLatin1Char(')');
}

void TCodeHint::HintInsert(QString& text)
{
    CurrentHintItem = nullptr;
    if (!HintsEnabled)
        return;
    if (MemberListMode) {
        if (!CurrentItems)
            return;
        QStringList lines;
        // The lines are rebuilt in the order of CurrentItems, so the index of the matching line is
        // also that of the item.
        FillMemberList(lines, *CurrentItems);
        const auto found = std::find_if(lines.begin(), lines.end(),
            [&](const QString& line) { return line.compare(text, Qt::CaseInsensitive) == 0; });
        if (found == lines.end())
            return;
        const THintItem* item = (*CurrentItems)[std::size_t(found - lines.begin())];
        CurrentHintItem = item;
        if (item->Kind != HI_METHOD) {
            text = item->Name;
            return;
        }
        text = item->Name + QLatin1Char('(');
        // Leaves the windows to a later MemoChange; a method without parameters needs none and
        // gets its ")" at once.
        PrototypePending = true;
        if (onePrototypeWithoutParameters(*item)) {
            text += QLatin1Char(')');
            PrototypePending = false;
        }
        return;
    }
    text += QLatin1Char(')');
}

bool TCodeHint::FindStringInPopup(const QStringList& list, const QString& typed, int& index) const
{
    if (!HintsEnabled)
        return false;
    index = -1;
    for (int k = 0; k < list.size(); ++k) {
        QString entry = list[k];
        if (entry.startsWith(QLatin1Char('~')))
            entry.remove(0, 1);
        // Typed text is a literal prefix: "[" or "*" typed by the user are
        // characters to find, never parts of a mask.
        if (entry.startsWith(typed, Qt::CaseInsensitive)) {
            index = k;
            return true;
        }
    }
    return false;
}

int TCodeHint::openHintWindow(int x, int y, const QString& text)
{
    const int height = m_view->openHintWindow(QPoint(x, y), text);
    ++m_openWindows;
    return height;
}

void TCodeHint::ShowPrototypeHint(const THintItem* item, int x, int y)
{
    if (!item || item->Prototypes.isEmpty())
        return;
    // The 0-based caret column equals the position of the character before it, so right after "("
    // this is the position of the bracket.
    CallColumn = m_view->caretColumn();
    for (const QString& proto : item->Prototypes)
        y += openHintWindow(x, y, proto);
}

void TCodeHint::MemoChange()
{
    if (!HintsEnabled || !PrototypePending)
        return;
    // Cleared first so that one request opens the windows once. HideHints resets CallColumn, so it
    // has to run before ShowPrototypeHint sets it.
    PrototypePending = false;
    HideHints();
    const QPoint caret = m_view->caretScreenPos();
    const int y = caret.y() + std::abs(m_view->fontHeight()) + 2;
    ShowPrototypeHint(CurrentHintItem, caret.x(), y);
}

void TCodeHint::HideHints()
{
    if (m_view && m_openWindows > 0)
        m_view->closeHintWindows();
    m_openWindows = 0;
    CallColumn = -1;
}

// A call is closed when the caret is left of CallColumn or the brackets from there to the caret
// balance. In "foo(bar(1)" with CallColumn 4 the depth goes 1, 2, 1, so the call is open; one more
// ")" brings 0.
bool TCodeHint::IsCallClosed() const
{
    if (m_openWindows == 0)
        return false;
    const int caret = m_view->caretColumn();
    if (caret < CallColumn)
        return true;
    const QString s = m_view->lineText(m_view->caretLine());
    const int to = std::min(caret, int(s.size()));
    int depth = 0;
    for (int p = std::max(CallColumn, 1); p <= to; ++p) {
        if (at(s, p) == QLatin1Char('('))
            ++depth;
        else if (at(s, p) == QLatin1Char(')'))
            --depth;
    }
    return depth <= 0;
}

void TCodeHint::KeyPress(QChar ch)
{
    if (!HintsEnabled)
        return;
    if (ch.unicode() == 27)
        HideHints();
    if (IsCallClosed())
        HideHints();
}

void TCodeHint::KeyUp(int)
{
    if (!HintsEnabled)
        return;
    if (IsCallClosed())
        HideHints();
    if (m_openWindows > 0)
        HighlightCurrentParameter();
}

void TCodeHint::MemoScroll()
{
    if (HintsEnabled)
        HideHints();
}

void TCodeHint::HighlightCurrentParameter()
{
    if (m_openWindows != 1)
        return;
    const QString caption = m_view->hintCaption(0);
    QString t = caption;
    // `start` counts from 1: the character right after the first "(".
    const int start = int(t.indexOf(QLatin1Char('('))) + 2;
    // Old marks go first, from the end so that a removal does not shift positions still to be
    // checked.
    for (int k = int(t.size()); k >= start; --k)
        if (t[k - 1] == QLatin1Char('~'))
            t.remove(k - 1, 1);
    const QString s = m_view->lineText(m_view->caretLine());
    const QString u = span(s, std::max(CallColumn, 1), std::min(m_view->caretColumn(), int(s.size())));
    if (u.isEmpty())
        return;
    // The commas typed since the bracket select the parameter. With one typed, "f(a, b, c)"
    // becomes "f(a~, b~, c)": the first comma meets n at 1, the second at 0, and both get a mark.
    // With none, the opening mark goes right after the bracket.
    int n = int(u.count(QLatin1Char(',')));
    if (n == 0)
        t.insert(start - 1, QLatin1Char('~'));
    for (int p = start; p < int(t.size()); ++p) {
        if (at(t, p) != QLatin1Char(','))
            continue;
        const int c = n--;
        if (c == 1 || c == 0) {
            t.insert(p - 1, QLatin1Char('~'));
            ++p; // past the inserted mark; the loop steps past the ","
        }
    }
    if (t != caption)
        m_view->setHintCaption(0, t);
}

QString TCodeHint::FindQuickKey(const QString& quickKey)
{
    if (!DataSource)
        return {};
    // Takes the first hit in the source's order. The item stays in CurrentHintItem, which
    // CurrentItemHasParameters and MethodInserted read afterwards.
    for (const auto& [type, members] : DataSource->hints()) {
        CurrentItems = members;
        for (const THintItem* item : *members) {
            if (!item->QuickKey.isEmpty() && item->QuickKey.compare(quickKey, Qt::CaseInsensitive) == 0) {
                CurrentHintItem = item;
                return item->Name;
            }
        }
    }
    return {};
}

bool TCodeHint::CurrentItemHasParameters() const
{
    return CurrentHintItem && !CurrentHintItem->Prototypes.isEmpty()
           && CurrentHintItem->Prototypes.front().contains(QLatin1Char('('));
}

// The remembered item decides, not the name passed in; without a remembered method the pending
// flag stays as it was.
void TCodeHint::MethodInserted(const QString&)
{
    if (CurrentHintItem && CurrentHintItem->Kind == HI_METHOD)
        PrototypePending = !onePrototypeWithoutParameters(*CurrentHintItem);
    MemoChange();
}

void TCodeHint::ShowHint()
{
    if (!HintsEnabled || !DataSource || GetCharBeforeCaret() != QLatin1Char('('))
        return;
    if (ShowMethodPrototype())
        return;
    if (DataSource->patternsOf(GetWordBeforeCaret()))
        MemberListMode = false;
}

} // namespace kelvo
