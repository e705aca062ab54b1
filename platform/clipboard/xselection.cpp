// Another program's X selection read as the bytes it offers (ICCCM's conversion, with INCR for a
// large text), on a connection and a window of its own, so that Qt's event handling is left alone.
#include "platform/clipboard/xselection.h"

#include <QDeadlineTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>

namespace platform {
namespace {

constexpr int kWaitMs = 5000; // Qt's X11 clipboard waits as long for each answer

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T>
Reply<T> Own(T *reply)
{
    return Reply<T>(reply, &std::free);
}

// The next event for which match is true, within the time left; others are dropped (the window is
// ours alone and hears nothing else that matters).
template <typename Match>
Reply<xcb_generic_event_t> WaitFor(xcb_connection_t *c, QDeadlineTimer deadline, Match match)
{
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            if (match(event))
                return Own(event);
            std::free(event);
        }
        const qint64 left = deadline.remainingTime();
        if (xcb_connection_has_error(c) || left == 0)
            return Own<xcb_generic_event_t>(nullptr);
        pollfd ready{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&ready, 1, int(left));
    }
}

// Our window's property, into which the owner puts what it is asked for.
struct Reader {
    xcb_connection_t *c;
    xcb_window_t window;
    xcb_atom_t selection, property, incr;

    // Asks the owner for target into our property; false where it refuses or does not answer.
    bool Convert(xcb_atom_t target)
    {
        xcb_convert_selection(c, window, selection, target, property, XCB_CURRENT_TIME);
        xcb_flush(c);
        const auto notify = WaitFor(c, QDeadlineTimer(kWaitMs), [&](xcb_generic_event_t *e) {
            const auto *n = reinterpret_cast<xcb_selection_notify_event_t *>(e);
            return (e->response_type & 0x7F) == XCB_SELECTION_NOTIFY && n->requestor == window
                   && n->selection == selection;
        });
        return notify && reinterpret_cast<xcb_selection_notify_event_t *>(notify.get())->property != XCB_ATOM_NONE;
    }

    // The property's whole value appended to out and the property deleted (by the server, once the
    // last part is read); its type, or none. Read in parts, so that no reply of the size of an owner's
    // piece (up to the server's largest request, 16 MB) is held beside the text.
    xcb_atom_t Take(QByteArray &out)
    {
        constexpr uint32_t kPartWords = 1 << 18; // 1 MB
        for (uint32_t offset = 0;; offset += kPartWords) {
            const auto reply = Own(xcb_get_property_reply(
                c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, offset, kPartWords), nullptr));
            if (!reply || (reply->format != 8 && reply->type != incr && reply->type != XCB_ATOM_ATOM))
                return XCB_ATOM_NONE;
            const int length = xcb_get_property_value_length(reply.get());
            if (reply->bytes_after > 0 && length != int(kPartWords * 4))
                return XCB_ATOM_NONE; // a part of another size: no longer the value begun
            out.append(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
            if (reply->bytes_after == 0)
                return reply->type;
        }
    }

    // A value given in pieces: each is a new value of the property, until an empty one.
    bool TakePieces(QByteArray &out)
    {
        for (;;) {
            const auto changed = WaitFor(c, QDeadlineTimer(kWaitMs), [&](xcb_generic_event_t *e) {
                const auto *p = reinterpret_cast<xcb_property_notify_event_t *>(e);
                return (e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && p->window == window && p->atom == property
                       && p->state == XCB_PROPERTY_NEW_VALUE;
            });
            const qsizetype before = out.size();
            if (!changed || Take(out) == XCB_ATOM_NONE)
                return false;
            if (out.size() == before)
                return true;
        }
    }
};

} // namespace

std::optional<XSelectionText> ReadXSelection(bool primary)
{
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, &screenNumber),
                                                                                  &xcb_disconnect);
    xcb_connection_t *c = connection.get();
    if (xcb_connection_has_error(c))
        return std::nullopt;
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screen.rem > 0; ++i)
        xcb_screen_next(&screen);
    if (screen.rem == 0)
        return std::nullopt;

    // Asked all at once, answered in turn: one round trip for every name.
    constexpr std::array<const char *, 8> kNames = {
        "CLIPBOARD",   "TARGETS",    "INCR",  "KLEINTEXT_SELECTION", "text/plain;charset=utf-8",
        "UTF8_STRING", "text/plain", "STRING"};
    std::array<xcb_intern_atom_cookie_t, kNames.size()> cookies{};
    for (size_t i = 0; i < kNames.size(); ++i)
        cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(kNames[i])), kNames[i]);
    std::array<xcb_atom_t, kNames.size()> atoms{};
    for (size_t i = 0; i < kNames.size(); ++i) {
        const auto reply = Own(xcb_intern_atom_reply(c, cookies[i], nullptr));
        if (!reply)
            return std::nullopt;
        atoms[i] = reply->atom;
    }
    const xcb_atom_t selection = primary ? xcb_atom_t(XCB_ATOM_PRIMARY) : atoms[0];
    const auto owner = Own(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return std::nullopt;

    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    Reader reader{c, window, selection, atoms[3], atoms[2]};

    QByteArray list;
    if (!reader.Convert(atoms[1]) || reader.Take(list) != XCB_ATOM_ATOM)
        return std::nullopt;
    const auto *offered = reinterpret_cast<const xcb_atom_t *>(list.constData());
    const qsizetype count = list.size() / qsizetype(sizeof(xcb_atom_t));
    const auto offers = [&](xcb_atom_t atom) { return std::find(offered, offered + count, atom) != offered + count; };
    constexpr std::array<XSelectionText::Target, 4> kTargets = {
        XSelectionText::Target::Utf8Charset, XSelectionText::Target::Utf8String, XSelectionText::Target::Plain,
        XSelectionText::Target::Latin1String};
    for (size_t i = 0; i < kTargets.size(); ++i) {
        const xcb_atom_t target = atoms[4 + i];
        if (!offers(target))
            continue;
        XSelectionText text{kTargets[i], {}};
        if (!reader.Convert(target))
            return std::nullopt;
        const xcb_atom_t type = reader.Take(text.bytes);
        if (type == reader.incr) {
            // The value is a lower bound of the size (some owners give 0). The room is made larger
            // than glibc's largest threshold for a mapping of its own (32 MB): below it, a buffer that
            // grows is copied each time, above it its pages are moved. Only the pages written count.
            quint32 atLeast = 0;
            if (text.bytes.size() >= qsizetype(sizeof atLeast))
                std::memcpy(&atLeast, text.bytes.constData(), sizeof atLeast);
            text.bytes.clear();
            text.bytes.reserve(std::max<qsizetype>(atLeast, qsizetype(64) << 20));
            if (!reader.TakePieces(text.bytes))
                return std::nullopt;
        } else if (type == XCB_ATOM_NONE) {
            return std::nullopt;
        }
        return text;
    }
    return std::nullopt;
}

} // namespace platform
