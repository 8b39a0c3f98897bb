/*
 * Creates an ordinary file under a render node's name; opening it for writing is enough, and
 * nothing is written.
 */
#include "rendernode.h"

#include <QFile>

#include <gtest/gtest.h>

namespace qmtest
{

QString makeDeadRenderNode(const QString &folder)
{
    const QString node = folder + QStringLiteral("renderD128");
    QFile f(node);
    if (!f.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot write " << node.toStdString();
        return {};
    }
    return node;
}

} // namespace qmtest
