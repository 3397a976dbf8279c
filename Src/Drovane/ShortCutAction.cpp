/*
 * Turns a key press into one number, looks it up in a queue and runs the action found if its
 * condition agrees at that moment. Add refuses a number already present, so entries made through
 * it cannot hide one another.
 */
#include "Src/Drovane/ShortCutAction.h"

#include <algorithm>

namespace Vorlane::Mantaro::Drovane {

// Ctrl+S gives 0x53 | 0x04000000 = 0x04000053. Masking drops the keypad flag, so a digit matches
// from either part of the keyboard.
TShortCut ShortCutOf(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const auto mods = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return qtKey | static_cast<int>(mods.toInt());
}

TShortCutAction::TShortCutAction(
    TShortCut AShortCut, TAction AAction, TEnableCondition AEnableCondition, QObject* ASender)
    : ShortCut(AShortCut), Action(std::move(AAction)), EnableCondition(std::move(AEnableCondition)), Sender(ASender)
{
    if (!IsValid())
        throw EShortCutError("'TShortCutAction': a shortcut needs a key, an action and an enable condition.");
}

void TShortCutAction::Execute() const
{
    // Checked again because the fields are public and may have changed since construction.
    if (!IsValid())
        throw EShortCutError("'TShortCutAction::Execute()': invalid shortcut action.");
    Action(Sender);
}

TShortCutActionQueue& TShortCutActionQueue::Add(const TShortCutAction& ShortCutAction)
{
    if (!ShortCutAction.IsValid())
        throw EShortCutError("'TShortCutActionQueue::Add()': invalid shortcut action.");
    if (Find(ShortCutAction.ShortCut) != end())
        throw EShortCutError("'TShortCutActionQueue::Add()': The 'ShortCut' input parameter\n"
                             "you have specified already exists in the queue.");
    push_back(ShortCutAction);
    return *this;
}

TShortCutActionQueue::const_iterator TShortCutActionQueue::Find(TShortCut ShortCut) const
{
    return std::find_if(begin(), end(), [ShortCut](const TShortCutAction& a) { return a.ShortCut == ShortCut; });
}

bool TShortCutActionQueue::Execute(TShortCut ShortCut) const
{
    if (ShortCut == 0)
        return false;
    const auto it = Find(ShortCut);
    if (it == end())
        return false;
    // Starts as false, so a condition that leaves its argument untouched keeps the key dead.
    bool enabled = false;
    it->EnableCondition(enabled);
    if (enabled)
        it->Execute();
    return enabled;
}

} // namespace Vorlane::Mantaro::Drovane
