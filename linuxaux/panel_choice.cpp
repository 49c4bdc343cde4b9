#include "linuxaux/panel_choice.h"

#include <algorithm>
#include <tuple>

namespace linuxaux {
namespace {

bool IsConnected(const AuxDevice& device) {
    return device.status == "connected";
}

bool PanelBefore(const AuxDevice* a, const AuxDevice* b) {
    return std::make_tuple(!IsConnected(*a), TrailingNumber(a->connector),
                           TrailingNumber(a->node)) <
           std::make_tuple(!IsConnected(*b), TrailingNumber(b->connector), TrailingNumber(b->node));
}

bool CardBefore(const PanelCard& a, const PanelCard& b) {
    // After sorting, a card's first device is connected when any of its devices is.
    return std::make_tuple(!IsConnected(*a.aux.front()), TrailingNumber(a.card)) <
           std::make_tuple(!IsConnected(*b.aux.front()), TrailingNumber(b.card));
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
