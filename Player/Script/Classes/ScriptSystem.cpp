// System: what the player says of itself and the machine (capabilities),
// and the services it has no use for here (IME, security, Product).

#include "Player/Script/ScriptClassTable.h"
#include "Player/Script/Classes/ScriptCoreClasses.h"

#include <string_view>

namespace flash {

namespace {

using Args = std::vector<Value>;

// Nothing is fetched across domains here; the calls only answer whether they were well formed.
Value securityAllowDomain(ScriptEngine&, const ObjectPtr&, Args& a)
{
    // Only the number of arguments matters: one of any kind gives true, and no domain is
    // remembered.
    return Value(!a.empty());
}

// System.IME: no input method editor here, but its listeners are kept as any broadcaster's.
const ClassMember kIme[] = {
    classMethod("getEnabled", answerFalse),
    classMethod("setEnabled", answerFalse),
    classMethod("setConversionMode", answerFalse),
    classMethod("setCompositionString", answerFalse),
    classMethod("doConversion", answerFalse),
};

// Neither call does anything: setClipboard reports failure with false, showSettings answers
// undefined.
const ClassMember kSystem[] = {
    classMethod("setClipboard", answerFalse),
    classMethod("showSettings", answerUndefined),
};

Value securitySandboxType(ScriptEngine& e, const ObjectPtr&, std::vector<Value>&)
{
    // Asked of the engine at each read, so no copy is kept here that could go stale.
    return Value(e.sandboxType());
}

// sandboxType has a getter and no setter. Both allow calls share one function and so answer alike.
const ClassMember kSecurity[] = {
    classAccessor("sandboxType", securitySandboxType, nullptr),
    classMethod("allowDomain", securityAllowDomain),
    classMethod("allowInsecureDomain", securityAllowDomain),
    classMethod("loadPolicyFile", answerUndefined),
};

// System.Product: the player's add-on installer, which offers nothing here.
const ClassMember kProductPrototype[] = {
    classMethod("launch", answerFalse),
    classMethod("download", answerFalse),
};

// An object of `system` under `name`, hidden from for-in.
ObjectPtr systemMember(ScriptEngine& e, const ObjectPtr& system, const char* name, ObjectPtr o)
{
    system->setOwn(e.key(name), name, Value(o), Property::DontEnum);
    // Handed back so the caller can fill the object after it is attached; `system` holds the same
    // one.
    return o;
}

void describeCapabilities(ScriptEngine& e, const ObjectPtr& caps)
{
    // A fixed text, already percent-encoded, and not built from the properties: the 1024x768 in it
    // must be changed together with screenResolutionX and screenResolutionY below.
    e.put(caps, "serverString",
        Value(
            "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=t&SP=t&SB=f&DEB=f&V=LNX%209%2C0%2C0%2C0&M=Mantaro&R=1024x768&DP=72&COL=color&AR=1.0&OS=Linux&L=en&PT=StandAlone&AVD=f&LFD=f&WD=f"));
    for (const char* name : {"hasAudio", "hasMP3", "hasAudioEncoder", "hasVideoEncoder", "hasPrinting",
             "hasStreamingAudio", "hasStreamingVideo", "hasEmbeddedVideo", "isDebugger", "hasAccessibility",
             "hasScreenBroadcast", "hasScreenPlayback", "avHardwareDisable", "localFileReadDisable",
             "windowlessDisable", "hasIME", "hasTLS"}) {
        // As a string_view, so that == compares the characters and not the pointers.
        const std::string_view n(name);
        // The names tested here are false and the rest of the list true: hasAudio is true, hasIME
        // false. A name added to the list alone becomes true.
        e.put(caps, name,
            Value(!(n == "isDebugger" || n == "hasAccessibility" || n == "hasIME" || n == "hasScreenBroadcast"
                    || n == "avHardwareDisable" || n == "localFileReadDisable" || n == "windowlessDisable")));
    }
    e.put(caps, "screenResolutionX", Value(1024));
    e.put(caps, "screenResolutionY", Value(768));
    e.put(caps, "screenDPI", Value(72));
    e.put(caps, "screenColor", Value("color"));
    e.put(caps, "pixelAspectRatio", Value(1));
    e.put(caps, "input", Value("point"));
}

} // namespace

// Each part is attached to System first and filled afterwards. `capabilities` is filled in two
// steps, the identity fields here and the remainder by describeCapabilities at the end.
void installSystemObject(ScriptEngine& e)
{
    ObjectPtr system = installGlobalObject(e, "System", {});
    ObjectPtr ime = systemMember(e, system, "IME", e.newObject(e.objectProto));
    initializeBroadcaster(e, ime);
    installMembers(e, ime, kIme);
    ObjectPtr caps = systemMember(e, system, "capabilities", e.newObject(e.objectProto));
    e.put(caps, "version", Value("LNX 32,0,0,0"));
    e.put(caps, "os", Value("Linux"));
    e.put(caps, "manufacturer", Value("Mantaro"));
    e.put(caps, "playerType", Value("StandAlone"));
    e.put(caps, "language", Value("en"));
    // Movies below version 6 do not get this property at all, rather than getting it as false.
    if (e.version() >= 6)
        e.put(system, "exactSettings", Value(true));
    e.put(system, "useCodepage", Value(false));
    installMembers(e, system, kSystem);
    ObjectPtr security = systemMember(e, system, "security", e.newObject(e.objectProto));
    installMembers(e, security, kSecurity);
    // Product is a constructor, unlike the plain objects beside it, so its methods go on the
    // prototype, where each object made with `new` finds them.
    ObjectPtr productProto = e.newObject(e.objectProto);
    systemMember(e, system, "Product", e.newFunction(answerThis, productProto));
    installMembers(e, productProto, kProductPrototype);
    describeCapabilities(e, caps);
}

} // namespace flash
