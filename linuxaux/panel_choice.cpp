#include "linuxaux/panel_choice.h"

#include <algorithm>
#include <tuple>

namespace linuxaux {
namespace {

// i915 reports an eDP connector "connected" whether or not anything drives it, so the
// connector's own enabled and dpms attributes come first: the panel on the screen is the one
// a display pipe drives and keeps powered.
auto Rank(const AuxDevice& device) {
    return std::make_tuple(device.enabled != "enabled", device.dpms != "On",
                           device.status != "connected");
}

bool PanelBefore(const AuxDevice* a, const AuxDevice* b) {
    return std::make_tuple(Rank(*a), TrailingNumber(a->connector), TrailingNumber(a->node)) <
           std::make_tuple(Rank(*b), TrailingNumber(b->connector), TrailingNumber(b->node));
}

bool CardBefore(const PanelCard& a, const PanelCard& b) {
    // After sorting, a card's first device is its best ranked one.
    return std::make_tuple(Rank(*a.aux.front()), TrailingNumber(a.card)) <
           std::make_tuple(Rank(*b.aux.front()), TrailingNumber(b.card));
}

}  // namespace

std::vector<PanelCard> ChoosePanelCards(const std::vector<AuxDevice>& devices) {
    std::vector<PanelCard> cards;
    for (const AuxDevice& device : devices) {
        if (!device.IsEmbeddedPanel()) {
            continue;
        }
        auto card = std::find_if(cards.begin(), cards.end(),
                                 [&](const PanelCard& c) { return c.card == device.card; });
        if (card == cards.end()) {
            cards.push_back({device.card, {}});
            card = cards.end() - 1;
        }
        card->aux.push_back(&device);
    }
    for (PanelCard& card : cards) {
        std::sort(card.aux.begin(), card.aux.end(), PanelBefore);
    }
    std::sort(cards.begin(), cards.end(), CardBefore);
    return cards;
}

}  // namespace linuxaux
