#pragma once
// The classes of the movie's outside world: FileReference and
// FileReferenceList (flash.net), XMLSocket and NetConnection's remoting.
// Whatever they reach goes through the owner's OutsideWorld hooks.

#include "Player/Script/ScriptEngine.h"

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
// start is answered Closed. What an owner's connectSocket hands out. With
// `refuseLocal` no address of this machine is tried, whatever the name
// resolves to.
std::shared_ptr<SocketChannel> openTcpChannel(const std::string& host, int port, bool refuseLocal = false);

// Whether a host name or address names this machine (localhost, a loopback
// or unspecified address).
bool isLocalHost(std::string host);

// The sockets a movie that came from `movieUrl` may open, as
// OutsideWorld::connectSocket: to its own host, from port 1024 up, never to
// this machine. Null (it connects nowhere) for a movie from disk, and for
// one this machine served itself (a preview's local server): to every
// network rule that is a movie from disk.
std::function<std::shared_ptr<SocketChannel>(const std::string& host, int port)> ownHostSockets(
    const std::string& movieUrl);

// Calls `name` on the object's listeners (AsBroadcaster's broadcastMessage) with the object first.
void broadcastEvent(ScriptEngine& e, const ObjectPtr& self, const char* name, std::vector<Value> more = {});
// Makes `self` a broadcaster (its own _listeners), as AsBroadcaster.initialize does.
void makeBroadcaster(ScriptEngine& e, const ObjectPtr& self);

} // namespace flash
