/*
 * Holds one view at a time and deletes it when another replaces it or the controller goes.
 */
#include "VHViewController.h"

VHViewController::VHViewController(QObject *parent)
    : QObject(parent)
{
}

VHViewController::~VHViewController()
{
    // Null when a parent widget already deleted the view, so nothing is deleted twice.
    delete m_view.data();
}

void VHViewController::setView(QWidget *view)
{
    if (view == m_view)
        return;
    delete m_view.data();
    m_view = view;
}

void VHViewController::update() { }

void VHViewController::close() { }
