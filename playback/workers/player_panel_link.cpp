/*
 * Defines the one link object that panel and workers share.
 */
#include "playback/workers/player_panel_link.h"

PlayerPanelLink g_playerPanelLink;
