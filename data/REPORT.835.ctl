// Report of a downloaded 835 remittance or an ERA part ("Preview Remittance
// Report"). Segment ids are those of SegmentID.ctl.
<START_RPT_PAGE_CTL>
<BODY STYLE="FONT-FAMILY: MONOSPACE">
</BODY>
<END_RPT_PAGE_CTL>

<START_RPT_HEADER>
 - REMITTANCE REPORT
<END_RPT_HEADER>

<START_RPT_CTL>
110~X|<HR><B>Payment %$</B> on %D</br>|110~2~0~0|110~16~0~0
126~X|Payee: %s (%s)</br>|126~2~0~0|126~4~0~0
84~X|Patient: %s, %s</br>|84~3~0~0|84~4~0~0
123~B|<B>Claim %s</B> status %s charge %$ paid %$</br>|123~1~0~0|123~2~0~0|123~3~0~0|123~4~0~0
70~X|<B>Claim %s</B> status %s charge %$ paid %$</br>|123~1~0~0|123~2~0~0|123~3~0~0|123~4~0~0
111~X|&nbsp;&nbsp;Adjustment %s %s %$</br>|111~1~0~0|111~2~0~0|111~3~0~0
<END_RPT_CTL>
