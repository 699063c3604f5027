#pragma once
// The details page of one film: backdrop, title, year, running time, age, rating, version
// tags, genres and plot; Watch or Continue, From the start and My list; other versions, the
// director and cast, and similar films. The provider's details are fetched when the page
// opens; the film's stream is warmed while the buttons keep the focus.
//
//   async::start(nav::openMovie(context, item));
#include "core/catalog/catalog.h"
#include "platform/ui/state.h"
#include "platform/ui/view.h"

#include <memory>

struct MovieDetailsScreen {
    ui::Key key;
    VodItem item;
    std::unique_ptr<ui::StateBase> createState() const;
};
