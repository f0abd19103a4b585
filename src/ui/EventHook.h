#pragma once
// Calls back when a watched object receives one of the given kinds of event; the event goes
// on to the object as before. Owned by its parent, installed with installEventFilter.

#include <QEvent>
#include <QList>
#include <QObject>

#include <functional>
#include <initializer_list>
#include <utility>

class EventHook : public QObject
{
public:
    EventHook(QObject* parent, std::initializer_list<QEvent::Type> types,
              std::function<void()> callback)
        : QObject(parent), m_types(types), m_callback(std::move(callback))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_types.contains(event->type()))
            m_callback();
        return QObject::eventFilter(watched, event);
    }

private:
    QList<QEvent::Type> m_types;
    std::function<void()> m_callback;
};
