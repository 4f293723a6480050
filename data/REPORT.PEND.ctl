// Report of a clearinghouse's pending or denied claims. Their layout is the
// clearinghouse's; this demo prints element 4 of each line's first segment.
<START_RPT_HEADER>
 - PENDING AND DENIED CLAIMS
<END_RPT_HEADER>

<START_RPT_CTL>
99~X|%s %s %s %s</br>|99~1~0~0|99~2~0~0|99~3~0~0|99~4~0~0
<END_RPT_CTL>
