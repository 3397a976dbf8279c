#pragma once
// Keyboard shortcuts the main window dispatches itself: a key combination,
// what it runs, and a condition asked at the moment of the key press, so one
// key is live or dead with the window's state.

#include <QObject>

#include <deque>
#include <functional>
#include <stdexcept>

namespace Vorlane::Mantaro::Drovane {

// A key with its modifiers as one number: Qt's key code or'ed with the
// keyboard modifiers (the keypad flag left out).
using TShortCut = int;

TShortCut ShortCutOf(int qtKey, Qt::KeyboardModifiers modifiers);

class EShortCutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TShortCutAction {
public:
    using TAction = std::function<void(QObject* Sender)>;
    using TEnableCondition = std::function<void(bool& Enabled)>;

    // Throws EShortCutError for a zero key or a missing closure.
    TShortCutAction(TShortCut ShortCut, TAction Action, TEnableCondition EnableCondition, QObject* Sender = nullptr);

    bool IsValid() const { return ShortCut != 0 && Action && EnableCondition; }
    void Execute() const;

    TShortCut ShortCut = 0;
    TAction Action;
    TEnableCondition EnableCondition;
    QObject* Sender = nullptr;
};

class TShortCutActionQueue : public std::deque<TShortCutAction> {
public:
    virtual ~TShortCutActionQueue() { clear(); }

    // Throws EShortCutError when the key is already in the queue (the
    // queue keeps the first).
    TShortCutActionQueue& Add(const TShortCutAction& ShortCutAction);
    const_iterator Find(TShortCut ShortCut) const;
    // Runs the action of the key when its condition allows; true when it ran.
    bool Execute(TShortCut ShortCut) const;
};

} // namespace Vorlane::Mantaro::Drovane
