#pragma once
// Conversions between libmpv's nodes and Qt values.
#include <mpv/client.h>

#include <QVariant>
#include <deque>

namespace mpv_node_build {

// A value of the given format as libmpv hands it out (a property change or a reply).
QVariant toVariant(mpv_format format, void* data);
QVariant toVariant(const mpv_node& node);

// Builds a node tree from a Qt value; the tree lives as long as the builder.
class Builder {
public:
    mpv_node build(const QVariant& value);

private:
    std::deque<QByteArray> _texts;
    std::deque<mpv_node_list> _lists;
    std::deque<std::vector<mpv_node>> _values;
    std::deque<std::vector<char*>> _keys;
};

}  // namespace mpv_node_build
