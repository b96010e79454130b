--------------------------------------------------------------------------------
--  Handler.......... : onLeftRoom
--  Description...... : The room is gone (its owner left).
--------------------------------------------------------------------------------

function KessumOnline.onLeftRoom ( nReason )
    log.message ( "KessumOnline: left the room; reason ", nReason )
end
