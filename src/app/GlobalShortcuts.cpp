/*
 * Turns media keys into player commands through the desktop portal. Switching it on starts a chain
 * of asynchronous bus calls, each begun by the answer to the one before: register the program,
 * probe the interface, create a session, list its shortcuts, and bind them if one is absent. The
 * session, list and bind steps get two answers, a reply naming a request path and a Response
 * signal on that path, tracked by FRequest and FResponded. FGeneration cuts off replies from an
 * abandoned chain. Activated signals then pass through CommandEcho, which the media interface's
 * commands share, before they reach the player.
 */
#include "app/GlobalShortcuts.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include "app/AppLog.h"
#include "engine/AudioEngine.h"

// One entry of the portal's shortcut lists: an id and its properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
// Lets QVariant carry the struct; bind() sends its list as a variant.
Q_DECLARE_METATYPE(PortalShortcut)

static QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& entry)
{
    // The order here is the wire order: the id, then the map, as one structure, which gives the
    // signature (sa{sv}). The reading operator below must take the fields in the same order.
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

static const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString kRegistryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");
const QString kAppId = QStringLiteral("quavix");
// A method call the portal leaves unanswered is given up after this; the
// user's confirmation comes as a Response and may take as long as it takes.
constexpr int kCallTimeoutMs = 10000;

// Teaches Qt D-Bus to marshal the entry and its list, which bind() needs before it can send them.
// The static initialiser runs once per process, however many objects are made.
void registerTypes()
{
    static const bool done = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    (void)done;
}

// The ids among a results map's "shortcuts"; none when it is not of the
// portal's form.
QStringList shortcutIds(const QVariantMap& results)
{
    const QVariant value = results.value(QStringLiteral("shortcuts"));
    if (!value.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    // The signature is checked before anything is extracted, as reading an argument of another
    // shape would not give usable entries. An empty list here makes listed() go on to bind.
    if (argument.currentSignature() != QLatin1String("a(sa{sv})"))
        return {};
    QList<PortalShortcut> entries;
    argument >> entries;
    QStringList ids;
    for (const PortalShortcut& entry : entries)
        ids << entry.id;
    return ids;
}

// An object path the portal gave as either type.
QString pathOf(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.userType() == QMetaType::QString)
        return value.toString();
    return {};
}

// Text for the log only. A reply that is no D-Bus error but was still refused by the caller gets
// the fixed wording.
QString errorOf(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() + QLatin1String(": ") + reply.errorMessage()
                                                      : QStringLiteral("not of the portal's form");
}

}  // namespace

// Keeps the last admitted command of each kind. Say the portal's Next comes at 1000 ms: one from
// the media interface at 1040 is dropped and clears the record, so another at 1060 is admitted.
// Had the second come at 1100, the difference of 100 would not be below kEchoMs and it would act
// too.
bool CommandEcho::Admit(Path path, TransportKind kind)
{
    // The enum value is the index, so FLast needs as many places as TransportKind has values.
    std::optional<Last>& last = FLast[size_t(kind)];
    const qint64 now = FClock.elapsed();
    if (last && last->path != path && now - last->at < kEchoMs) {
        last.reset();  // one echo each; a further press acts
        return false;
    }
    last = Last{path, now};
    return true;
}

// Play and Pause are both checked as PlayPause, since the portal has one toggle for the two. A
// Play arriving just after a portal press that paused is thus dropped instead of undoing the
// pause.
void EchoCheckedCommands::Play()
{
    if (admit(TransportKind::PlayPause))
        FPlayer.Play();
}

void EchoCheckedCommands::Pause()
{
    if (admit(TransportKind::PlayPause))
        FPlayer.Pause();
}

void EchoCheckedCommands::Stop()
{
    if (admit(TransportKind::Stop))
        FPlayer.Stop();
}

void EchoCheckedCommands::Next()
{
    if (admit(TransportKind::Next))
        FPlayer.Next();
}

void EchoCheckedCommands::Previous()
{
    if (admit(TransportKind::Previous))
        FPlayer.Previous();
}

// The media keys by their XKB key names, as a desktop takes a preferred trigger.
const std::array<GlobalShortcuts::Shortcut, 4> GlobalShortcuts::Shortcuts = {{
    {"play-pause", "XF86AudioPlay", TransportKind::PlayPause},
    {"stop", "XF86AudioStop", TransportKind::Stop},
    {"next", "XF86AudioNext", TransportKind::Next},
    {"previous", "XF86AudioPrev", TransportKind::Previous},
}};

GlobalShortcuts::GlobalShortcuts(PlayerCommands& player, CommandEcho& echo, const QDBusConnection& bus)
    : FPlayer(player), FEcho(echo), FBus(bus)
{
    registerTypes();
}

// Closes a session still open and drops the signal subscriptions; does nothing when already off.
GlobalShortcuts::~GlobalShortcuts()
{
    SetEnabled(false);
}

void GlobalShortcuts::SetEnabled(bool on)
{
    if (on == FEnabled)
        return;
    // Set before start(), and left set when the portal fails, so that portalOwnerChanged() can try
    // again with a later owner.
    FEnabled = on;
    if (on) {
        // The portal may come later (it is started on demand) or go and
        // come back; each new owner gets a session of its own.
        if (!FWatcher) {
            // Made once and kept while switched off; portalOwnerChanged() checks FEnabled for that
            // case.
            FWatcher = new QDBusServiceWatcher(kPortal, FBus, QDBusServiceWatcher::WatchForOwnerChange, this);
            connect(FWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &GlobalShortcuts::portalOwnerChanged);
        }
        start();
    } else {
        // The order matters: reset() clears FSession, which closeSession() needs as the path to
        // call.
        closeSession();
        reset();
    }
}

void GlobalShortcuts::start()
{
    // Clears what an earlier attempt left and raises the generation, so a second start cannot run
    // alongside the first one's replies.
    reset();
    if (!FBus.isConnected()) {
        giveUp("no session bus");
        return;
    }
    // Activated goes to every session of the portal; ours is told by its
    // handle, and only the portal's own signals count.
    FBus.connect(kPortal, kPortalPath, kShortcutsInterface, QStringLiteral("Activated"), this,
                 SLOT(activated(QDBusMessage)));
    // A program outside a sandbox names its desktop entry first, where the
    // portal asks for it; older portals have no such call, which is fine.
    QDBusMessage message =
        QDBusMessage::createMethodCall(kPortal, kPortalPath, kRegistryInterface, QStringLiteral("Register"));
    message << kAppId << QVariantMap();
    // The rest of the chain runs from the answers; start() returns at once.
    call(message, &GlobalShortcuts::registered);
}

// Returns to the state without a session, on this side only: the portal is told nothing, so a
// caller with a live session calls closeSession() first. Each disconnect repeats the arguments of
// its connect, which is how Qt finds the subscription to remove.
void GlobalShortcuts::reset()
{
    // Replies still on their way carry the old number and are dropped in call().
    ++FGeneration;
    if (!FRequest.isEmpty())
        FBus.disconnect(kPortal, FRequest, kRequestInterface, QStringLiteral("Response"), this,
                        SLOT(requestAnswered(QDBusMessage)));
    FRequest.clear();
    FResponded = nullptr;
    if (!FSession.isEmpty())
        FBus.disconnect(kPortal, FSession, kSessionInterface, QStringLiteral("Closed"), this,
                        SLOT(sessionClosed(QDBusMessage)));
    FSession.clear();
    FBus.disconnect(kPortal, kPortalPath, kShortcutsInterface, QStringLiteral("Activated"), this,
                    SLOT(activated(QDBusMessage)));
}

// Ends the attempt but leaves FEnabled as it is. Another attempt follows when the portal gets a
// new owner, or when the user turns the shortcuts off and on.
void GlobalShortcuts::giveUp(const char* why)
{
    qCDebug(lcApp, "global shortcuts: %s", why);
    closeSession();
    reset();
}

void GlobalShortcuts::closeSession()
{
    if (FSession.isEmpty() || !FBus.isConnected())
        return;
    // Nothing waits for the answer.
    FBus.send(QDBusMessage::createMethodCall(kPortal, FSession, kSessionInterface, QStringLiteral("Close")));
}

// Sends the message and hands its reply to the given method, unless reset() has run in between.
// Errors and the timeout arrive the same way, as error messages, so each handler has to look at
// the reply's type if it matters.
void GlobalShortcuts::call(const QDBusMessage& message, void (GlobalShortcuts::*answered)(const QDBusMessage&))
{
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(message, kCallTimeoutMs), this);
    // Copied now and compared when the answer comes: a call sent in generation 3 is ignored once
    // reset() has made it 4.
    const unsigned generation = FGeneration;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation, answered] {
        // Freed whether or not the answer is still wanted; deferred, because the watcher is
        // emitting this very signal.
        watcher->deleteLater();
        if (generation == FGeneration)
            (this->*answered)(watcher->reply());
    });
}

// The Response may come before the call's reply, so it is listened for at
// the path the portal will give, and at the one it gave if that differs.
void GlobalShortcuts::awaitResponse(const QString& request,
                                    void (GlobalShortcuts::*responded)(uint, const QVariantMap&))
{
    // One request is awaited at a time, so a different path replaces the old subscription. With
    // the same path the subscription stays and only the handler is set.
    if (!FRequest.isEmpty() && FRequest != request)
        FBus.disconnect(kPortal, FRequest, kRequestInterface, QStringLiteral("Response"), this,
                        SLOT(requestAnswered(QDBusMessage)));
    if (FRequest != request)
        FBus.connect(kPortal, request, kRequestInterface, QStringLiteral("Response"), this,
                     SLOT(requestAnswered(QDBusMessage)));
    FRequest = request;
    FResponded = responded;
}

// Predicts the request's path from the bus name and the token. For the name :1.42 and the token
// quavix1, mid(1) drops the colon, the dot becomes an underscore, and the result is
// /org/freedesktop/portal/desktop/request/1_42/quavix1.
QString GlobalShortcuts::requestPath(const QString& token) const
{
    QString sender = FBus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

QString GlobalShortcuts::nextToken()
{
    // The counter is not set back by reset(), so a request of a new attempt does not share its
    // path with one of an earlier attempt.
    return QStringLiteral("quavix%1").arg(++FTokens);
}

// Goes on whatever the answer was, an error included. Reading the version property then shows
// whether the shortcuts interface is there at all.
void GlobalShortcuts::registered(const QDBusMessage&)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        kPortal, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << kShortcutsInterface << QStringLiteral("version");
    call(message, &GlobalShortcuts::probed);
}

void GlobalShortcuts::probed(const QDBusMessage& reply)
{
    // Only the presence of one value counts; the version number itself is not looked at.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        qCDebug(lcApp, "global shortcuts: the desktop offers none (%s)", qUtf8Printable(errorOf(reply)));
        // No session exists yet at this point, so there is nothing to close and reset() is enough.
        reset();
        return;
    }
    const QString token = nextToken();
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    // FTokens is the number nextToken() has just used, so quavix1 goes with quavix_session1.
    options.insert(QStringLiteral("session_handle_token"), QStringLiteral("quavix_session%1").arg(FTokens));
    // Subscribed before the call is sent, so that a quick Response is not missed.
    awaitResponse(requestPath(token), &GlobalShortcuts::sessionCreated);
    QDBusMessage message =
        QDBusMessage::createMethodCall(kPortal, kPortalPath, kShortcutsInterface, QStringLiteral("CreateSession"));
    message << options;
    call(message, &GlobalShortcuts::sessionRequested);
}

// The reply names only the request; the session's handle comes with the Response, in
// sessionCreated().
void GlobalShortcuts::sessionRequested(const QDBusMessage& reply)
{
    const QString request = reply.arguments().size() == 1 ? pathOf(reply.arguments().first()) : QString();
    if (reply.type() != QDBusMessage::ReplyMessage || request.isEmpty()) {
        giveUp("no session");
        return;
    }
    if (FResponded)
        awaitResponse(request, FResponded);
}

void GlobalShortcuts::requestAnswered(const QDBusMessage& signal)
{
    // Drops a signal for a request no longer awaited.
    if (signal.path() != FRequest || !FResponded)
        return;
    const QList<QVariant> arguments = signal.arguments();
    if (arguments.size() != 2 || arguments[0].userType() != QMetaType::UInt) {
        giveUp("an answer not of the portal's form");
        return;
    }
    QVariantMap results;
    // A nested map may come still marshalled as a QDBusArgument or already as a plain map; both
    // end up in results.
    if (arguments[1].canConvert<QDBusArgument>())
        results = qdbus_cast<QVariantMap>(arguments[1].value<QDBusArgument>());
    else
        results = arguments[1].toMap();
    const auto responded = FResponded;
    FBus.disconnect(kPortal, FRequest, kRequestInterface, QStringLiteral("Response"), this,
                    SLOT(requestAnswered(QDBusMessage)));
    // Cleared before the handler runs, because sessionCreated() and listed() may set up the next
    // request in these same fields. Clearing them afterwards would lose it.
    FRequest.clear();
    FResponded = nullptr;
    (this->*responded)(arguments[0].toUInt(), results);
}

void GlobalShortcuts::sessionCreated(uint response, const QVariantMap& results)
{
    const QString session = pathOf(results.value(QStringLiteral("session_handle")));
    // A response of 0 means success. QDBusObjectPath empties a path that is not well formed, so
    // the test for the leading slash also turns a malformed handle away before it is used as a
    // path.
    if (response != 0 || session.isEmpty() || !QDBusObjectPath(session).path().startsWith(QLatin1Char('/'))) {
        giveUp("the portal made no session");
        return;
    }
    // Set before anything is asked of the session: ListShortcuts and BindShortcuts send it, and
    // activated() compares against it.
    FSession = session;
    FBus.connect(kPortal, FSession, kSessionInterface, QStringLiteral("Closed"), this,
                 SLOT(sessionClosed(QDBusMessage)));
    // The portal may remember the keys the user confirmed in an earlier
    // run: then they are not asked for again.
    const QString token = nextToken();
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    awaitResponse(requestPath(token), &GlobalShortcuts::listed);
    QDBusMessage message =
        QDBusMessage::createMethodCall(kPortal, kPortalPath, kShortcutsInterface, QStringLiteral("ListShortcuts"));
    message << QVariant::fromValue(QDBusObjectPath(FSession)) << options;
    call(message, &GlobalShortcuts::listRequested);
}

void GlobalShortcuts::listRequested(const QDBusMessage& reply)
{
    const QString request = reply.arguments().size() == 1 ? pathOf(reply.arguments().first()) : QString();
    if (reply.type() != QDBusMessage::ReplyMessage || request.isEmpty()) {
        bind();  // a portal that cannot list can still bind
        return;
    }
    if (FResponded)
        awaitResponse(request, FResponded);
}

// A failed listing counts as an empty one. All of the ids must be present to skip binding; if just
// one is absent, the whole set is bound.
void GlobalShortcuts::listed(uint response, const QVariantMap& results)
{
    const QStringList ids = response == 0 ? shortcutIds(results) : QStringList();
    bool all = true;
    for (const Shortcut& shortcut : Shortcuts)
        all = all && ids.contains(QLatin1String(shortcut.id));
    if (all) {
        qCDebug(lcApp, "global shortcuts: kept by the desktop");
        return;
    }
    bind();
}

// Asks for every shortcut in one request. It needs FSession, and is reached from listed() or, when
// the list call fails, from listRequested().
void GlobalShortcuts::bind()
{
    // The keys the desktop offers first; the user may choose others.
    const QString descriptions[4] = {tr("再生／一時停止"), tr("停止"), tr("次の曲"), tr("前の曲")};
    QList<PortalShortcut> entries;
    // The descriptions are matched to Shortcuts by position, so a change to the order or number of
    // one must be made in the other.
    for (size_t n = 0; n < Shortcuts.size(); ++n) {
        QVariantMap properties;
        properties.insert(QStringLiteral("description"), descriptions[n]);
        properties.insert(QStringLiteral("preferred_trigger"), QString::fromLatin1(Shortcuts[n].trigger));
        entries.append({QString::fromLatin1(Shortcuts[n].id), properties});
    }
    const QString token = nextToken();
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    awaitResponse(requestPath(token), &GlobalShortcuts::bound);
    QDBusMessage message =
        QDBusMessage::createMethodCall(kPortal, kPortalPath, kShortcutsInterface, QStringLiteral("BindShortcuts"));
    message << QVariant::fromValue(QDBusObjectPath(FSession)) << QVariant::fromValue(entries) << QString() << options;
    call(message, &GlobalShortcuts::bindRequested);
}

void GlobalShortcuts::bindRequested(const QDBusMessage& reply)
{
    const QString request = reply.arguments().size() == 1 ? pathOf(reply.arguments().first()) : QString();
    if (reply.type() != QDBusMessage::ReplyMessage || request.isEmpty()) {
        giveUp("the shortcuts were not bound");
        return;
    }
    if (FResponded)
        awaitResponse(request, FResponded);
}

// Nothing more to set up on success, as Activated has been subscribed to since start(). A refusal
// closes the session, so no session lingers without its keys.
void GlobalShortcuts::bound(uint response, const QVariantMap&)
{
    if (response != 0) {
        giveUp("the shortcuts were declined");
        return;
    }
    qCDebug(lcApp, "global shortcuts: bound");
}

void GlobalShortcuts::activated(const QDBusMessage& signal)
{
    if (FSession.isEmpty())
        return;
    const QList<QVariant> arguments = signal.arguments();
    // Checks count and types before use, and the handle because signals for other programs'
    // sessions arrive here too.
    if (arguments.size() < 2 || pathOf(arguments[0]) != FSession || arguments[1].userType() != QMetaType::QString)
        return;
    const QString id = arguments[1].toString();
    for (const Shortcut& shortcut : Shortcuts) {
        if (id == QLatin1String(shortcut.id)) {
            // Checked by kind before acting: for one key press delivered both ways, only the first
            // delivery gets through. An id not in the table falls out of the loop without effect.
            if (FEcho.Admit(CommandEcho::Path::Portal, shortcut.kind))
                act(shortcut.kind);
            return;
        }
    }
}

// As the media interface does it: only a playing track pauses, and Play
// needs a track.
void GlobalShortcuts::act(TransportKind kind)
{
    switch (kind) {
    case TransportKind::PlayPause:
        if (FPlayer.State() == TAudioEngine::kStatePlaying)
            FPlayer.Pause();
        else if (!FPlayer.FileName().isEmpty())
            FPlayer.Play();
        break;
    case TransportKind::Stop:
        FPlayer.Stop();
        break;
    case TransportKind::Next:
        FPlayer.Next();
        break;
    case TransportKind::Previous:
        FPlayer.Previous();
        break;
    }
}

// The session is already gone, so no Close is sent. The shortcuts stay enabled but idle until the
// portal changes owner or they are switched off and on.
void GlobalShortcuts::sessionClosed(const QDBusMessage& signal)
{
    if (signal.path() != FSession)
        return;
    qCDebug(lcApp, "global shortcuts: the desktop closed the session");
    reset();
}

void GlobalShortcuts::portalOwnerChanged(const QString&, const QString&, const QString& newOwner)
{
    if (!FEnabled)
        return;
    // The old owner's session went with it.
    reset();
    // An empty new owner means the portal has left the bus; the watcher then waits for the next
    // one.
    if (!newOwner.isEmpty())
        start();
}
