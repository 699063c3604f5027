/*
 * Copies libmpv values into QVariants and turns QVariants back into libmpv node trees. Reading
 * recurses through arrays and maps and copies strings and bytes, so the result no longer depends
 * on libmpv's memory. Building also recurses, but its nodes hold raw pointers into the Builder's
 * containers, so the Builder must outlive each use of a node it returned.
 */
#include "platform/media/mpv_node.h"

#include <QVariantList>
#include <QVariantMap>

namespace mpv_node_build {

QVariant toVariant(const mpv_node& node) {
    switch (node.format) {
    case MPV_FORMAT_STRING:
    case MPV_FORMAT_OSD_STRING:
        return node.u.string ? QString::fromUtf8(node.u.string) : QString();
    case MPV_FORMAT_FLAG:
        return node.u.flag != 0;
    case MPV_FORMAT_INT64:
        return static_cast<qlonglong>(node.u.int64);
    case MPV_FORMAT_DOUBLE:
        return node.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList list;
        if (node.u.list)
            for (int i = 0; i < node.u.list->num; ++i) list.push_back(toVariant(node.u.list->values[i]));
        return list;
    }
    // Keys and values are parallel arrays; if a key occurs twice, the later value replaces the
    // earlier one.
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        if (node.u.list)
            for (int i = 0; i < node.u.list->num; ++i)
                map.insert(QString::fromUtf8(node.u.list->keys[i]), toVariant(node.u.list->values[i]));
        return map;
    }
    case MPV_FORMAT_BYTE_ARRAY:
        if (!node.u.ba) return QByteArray();
        // The explicit size keeps zero bytes inside the data.
        return QByteArray(static_cast<const char*>(node.u.ba->data), static_cast<qsizetype>(node.u.ba->size));
    default:
        return QVariant();
    }
}

QVariant toVariant(mpv_format format, void* data) {
    // libmpv passes null data with MPV_FORMAT_NONE, as for an unavailable property, which becomes
    // an invalid QVariant.
    if (!data) return QVariant();
    switch (format) {
    case MPV_FORMAT_STRING:
    case MPV_FORMAT_OSD_STRING: {
        // For strings, data points to the char pointer, not to the characters, hence the extra
        // dereference.
        const char* s = *static_cast<char**>(data);
        return s ? QString::fromUtf8(s) : QString();
    }
    case MPV_FORMAT_FLAG:
        return *static_cast<int*>(data) != 0;
    case MPV_FORMAT_INT64:
        return static_cast<qlonglong>(*static_cast<int64_t*>(data));
    case MPV_FORMAT_DOUBLE:
        return *static_cast<double*>(data);
    case MPV_FORMAT_NODE:
        return toVariant(*static_cast<mpv_node*>(data));
    default:
        return QVariant();
    }
}

mpv_node Builder::build(const QVariant& value) {
    mpv_node node{};
    switch (value.typeId()) {
    case QMetaType::Bool:
        node.format = MPV_FORMAT_FLAG;
        node.u.flag = value.toBool() ? 1 : 0;
        return node;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        node.format = MPV_FORMAT_INT64;
        node.u.int64 = value.toLongLong();
        return node;
    case QMetaType::Double:
    case QMetaType::Float:
        node.format = MPV_FORMAT_DOUBLE;
        node.u.double_ = value.toDouble();
        return node;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        // The recursive calls below append to _values while this reference is in use. That works
        // because appending to a deque leaves references to its elements valid; a vector of
        // vectors could move them.
        auto& values = _values.emplace_back();
        values.reserve(list.size());
        for (const QVariant& v : list) values.push_back(build(v));
        auto& l = _lists.emplace_back();
        l.num = static_cast<int>(values.size());
        // Taken after the last push_back, when the array can no longer move. A QStringList of
        // "seek" and "10" gives num 2 and two string nodes.
        l.values = values.data();
        l.keys = nullptr;
        node.format = MPV_FORMAT_NODE_ARRAY;
        node.u.list = &l;
        return node;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        auto& values = _values.emplace_back();
        auto& keys = _keys.emplace_back();
        values.reserve(map.size());
        keys.reserve(map.size());
        for (auto it = map.begin(); it != map.end(); ++it) {
            // The key's UTF-8 bytes stay in _texts because the node stores just the pointer. Keys
            // and values are pushed in step, so keys[i] names values[i].
            keys.push_back(_texts.emplace_back(it.key().toUtf8()).data());
            values.push_back(build(it.value()));
        }
        auto& l = _lists.emplace_back();
        l.num = static_cast<int>(values.size());
        l.values = values.data();
        l.keys = keys.data();
        node.format = MPV_FORMAT_NODE_MAP;
        node.u.list = &l;
        return node;
    }
    default:
        // An invalid QVariant becomes an empty node; other types without a case above are sent as
        // their text.
        if (!value.isValid()) {
            node.format = MPV_FORMAT_NONE;
            return node;
        }
        node.format = MPV_FORMAT_STRING;
        node.u.string = _texts.emplace_back(value.toString().toUtf8()).data();
        return node;
    }
}

}  // namespace mpv_node_build
