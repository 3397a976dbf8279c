#pragma once
// The classes of the movie's outside world: FileReference and
// FileReferenceList (flash.net), XMLSocket and NetConnection's remoting.
// Whatever they reach goes through the owner's OutsideWorld hooks.

#include "Player/ScriptEngine.h"

namespace flash {

void installFileReference(ScriptEngine& e, const ObjectPtr& netPackage);
void installXmlSocket(ScriptEngine& e);
void installNetConnection(ScriptEngine& e);

// A value in AMF0, as remoting sends it (a class registered with
// Object.registerClass goes by its name), and back; undefined for bytes
// that are not one.
std::string encodeAmf0(ScriptEngine& e, const Value& v);
Value decodeAmf0(ScriptEngine& e, std::string_view bytes);

// A TCP connection to host:port, opened without waiting; one that cannot
// start is answered Closed. What an owner's connectSocket hands out.
std::shared_ptr<SocketChannel> openTcpChannel(const std::string& host, int port);

// Calls `name` on the object's listeners (AsBroadcaster's broadcastMessage) with the object first.
void broadcastEvent(ScriptEngine& e, const ObjectPtr& self, const char* name, std::vector<Value> more = {});
// Makes `self` a broadcaster (its own _listeners), as AsBroadcaster.initialize does.
void makeBroadcaster(ScriptEngine& e, const ObjectPtr& self);

} // namespace flash
