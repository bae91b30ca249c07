#pragma once

class QMixpanel;

// The process's analytics client, once its owner has made one: null before that and after the
// client is destroyed, so callers test it before use. GUI thread only.
QMixpanel *analyticsClient();
void setAnalyticsClient(QMixpanel *client);
