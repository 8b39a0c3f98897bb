/*
 * Lists the viewable children of an X display's first root window over a connection opened and
 * closed within one call. The two atoms needed for titles are looked up once and reused for each
 * window. Replies are awaited one by one and freed here. A window can vanish between the tree
 * query and the questions about it, so replies are checked for null.
 */
#include "screenwindows.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace qmtest
{

namespace
{

xcb_atom_t atomNamed(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return atom;
}

QString titleOfWindow(xcb_connection_t *c, xcb_window_t w, xcb_atom_t netName, xcb_atom_t utf8)
{
    // The UTF-8 title is tried first, then the older WM_NAME. A property of another type returns
    // no value, so the loop moves on.
    for (const auto &[name, type] :
         {std::pair{netName, utf8}, std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
        // The length counts 32-bit units: 1024 allows 4096 bytes of title.
        xcb_get_property_reply_t *r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 1024), nullptr);
        QString title;
        if (r && xcb_get_property_value_length(r) > 0)
            title = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(r)),
                                      xcb_get_property_value_length(r));
        free(r);
        if (!title.isEmpty())
            return title;
    }
    return {};
}

} // namespace

QList<ShownWindow> shownWindows(const QString &display)
{
    QList<ShownWindow> out;
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        // xcb_connect() returns an object even on failure, and it still has to be released.
        xcb_disconnect(c);
        return out;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t netName = atomNamed(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atomNamed(c, "UTF8_STRING");
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t w = children[i];
            xcb_get_window_attributes_reply_t *a =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
            if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE)
                out << ShownWindow{titleOfWindow(c, w, netName, utf8), QRect(g->x, g->y, g->width, g->height),
                                   a->override_redirect != 0};
            free(a);
            free(g);
        }
        free(tree);
    }
    xcb_disconnect(c);
    return out;
}

} // namespace qmtest
