/*
 * Builds the pane from the bottom up: store, settings, then the services and the view made from
 * them. remakePane() repeats only the last two steps, at the size openPane() stored.
 */
#include "DetailPaneFixture.h"

#include "Defaults.h"
#include "VHAppDelegate.h"

void DetailPaneFixture::openPane(const QString &name, const Setup &setup)
{
    m_size = setup.size;
    store = std::make_unique<TestStore>(freshFolder(name));
    ASSERT_TRUE(store->database->setupDefaultDatabaseWithPassword(setup.password));
    const QString settings = freshFolder(name + QStringLiteral("-settings")) + QStringLiteral("/Kelva.conf");
    defaults = std::make_unique<Defaults>(settings);
    if (setup.programDefaults)
        defaults->registerDefaults(VHAppDelegate::registeredDefaults());
    remakePane();
}

void DetailPaneFixture::remakePane(VHPreviewCache *icons)
{
    // The pane goes first, because the services it was made from are replaced next and may own its
    // icon cache.
    container.reset();
    shell = std::make_unique<PaneServices>(*store->database, *defaults, icons);
    container = std::make_unique<VHDetailView>(shell->services(), state);
    container->view()->resize(m_size);
    container->view()->show();
}
