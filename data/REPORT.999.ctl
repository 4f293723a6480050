// Report of a downloaded 999 implementation acknowledgment.
<START_RPT_HEADER>
 - ACKNOWLEDGMENT REPORT
<END_RPT_HEADER>

<START_RPT_CTL>
132~X|<HR>Functional group %s of type %s</br>|132~2~0~0|132~1~0~0
133~X|Transaction set %s (%s)</br>|133~2~0~0|133~1~0~0
136~X|&nbsp;&nbsp;Transaction set status %s</br>|136~1~0~0
134~X|&nbsp;&nbsp;Error in segment %s at position %s: code %s</br>|134~1~0~0|134~2~0~0|134~4~0~0
137~X|Group status %s: %s of %s transaction sets accepted</br>|137~1~0~0|137~4~0~0|137~2~0~0
<END_RPT_CTL>
