/*
 * Turns rows of a ClassMember table into properties on a script object, joining each row's own
 * flags with the one for its first version.
 */
#include "Player/Script/ScriptClassTable.h"

#include "Player/Script/ScriptEngine.h"

namespace flash {

// A `since` below 6 gives 0, so the table's default of 5 hides nothing; one above 10 shares the
// flag of 10, so 12 gives OnlyV10.
std::uint16_t versionFlags(std::uint8_t since)
{
    switch (since) {
    case 6: return Property::OnlyV6;
    case 7: return Property::OnlyV7;
    case 8: return Property::OnlyV8;
    case 9: return Property::OnlyV9;
    case 10: return Property::OnlyV10;
    default: return since > 10 ? Property::OnlyV10 : 0;
    }
}

void installMembers(ScriptEngine& e, const ObjectPtr& target, std::span<const ClassMember> members)
{
    for (const ClassMember& m : members) {
        // The | works on int, so the result is cast back to 16 bits.
        const std::uint16_t flags = static_cast<std::uint16_t>(m.flags | versionFlags(m.since));
        const std::string k = e.key(m.name);
        switch (m.kind) {
        case ClassMember::Kind::Method: target->setOwn(k, m.name, Value(e.newFunction(m.fn)), flags); break;
        case ClassMember::Kind::Accessor: {
            // The slot is made first, with an undefined value, because its getter and setter are
            // then filled in through the returned reference.
            Property& p = target->setOwn(k, m.name, Value(), flags);
            p.getter = e.newFunction(m.fn);
            // A member without a setter still takes writes quietly, as the player's read-only ones do.
            p.setter = e.newFunction(m.setter ? NativeFunction(m.setter)
                                              : NativeFunction([](ScriptEngine&, const ObjectPtr&,
                                                                   std::vector<Value>&) { return Value(); }));
            break;
        }
        case ClassMember::Kind::Number: target->setOwn(k, m.name, Value(m.number), flags); break;
        case ClassMember::Kind::Null: target->setOwn(k, m.name, Value::null(), flags); break;
        }
    }
}

} // namespace flash
